/*
 * Looks up the main screen on each call and turns a missing one into a zero rectangle, sparing
 * callers an optional.
 */
#include "NativeDesktopLayer/DesktopControl/Screen.h"

#include "platform/NSScreen.h"

namespace Screen {

platform::CGRect full() {
    const auto screen = platform::NSScreen::main();
    return screen ? screen->frame : platform::CGRect::zero();
}

platform::CGRect visible() {
    const auto screen = platform::NSScreen::main();
    return screen ? screen->visibleFrame : platform::CGRect::zero();
}

} // namespace Screen
