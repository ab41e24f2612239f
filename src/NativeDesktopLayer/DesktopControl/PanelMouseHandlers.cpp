/*
 * Touches the two singletons in a fixed order, because creating each one is what registers it with
 * the tap.
 */
#include "NativeDesktopLayer/DesktopControl/PanelMouseHandlers.h"

#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"

namespace PanelMouseHandlers {

void registerInProgramOrder() {
    PanelButtonHandler::shared();
    PanelResizeMonitor::shared();
}

} // namespace PanelMouseHandlers
