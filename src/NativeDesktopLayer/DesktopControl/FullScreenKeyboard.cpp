#include "NativeDesktopLayer/DesktopControl/FullScreenKeyboard.h"

#include "NativeDesktopLayer/DesktopControl/PanelWindowRestore.h"
#include "QvnShared/WinInfo.h"
#include "platform/LogFormat.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "qvncore/Logger.h"

#include <set>

namespace FullScreenKeyboard {

std::optional<uint32_t> handToThePanels() {
    if (!platform::Workspace::fullScreenWindowHasKeyboard()) {
        return std::nullopt;
    }
    const std::set<uint32_t> panelWindows = PanelWindowRestore::windowsThePanelsShow();
    const auto list = platform::CGWindowListCopyWindowInfo(
        platform::CGWindowListOption::onScreenOnly, platform::kCGNullWindowID);
    if (!list) {
        return std::nullopt;
    }
    // Front to back: the panels' window a person sees in front.
    for (const auto& info : *list) {
        if (!panelWindows.contains(info.number) || qvnshared::WinInfo::isMinimized(info.number)) {
            continue;
        }
        if (!qvnshared::WinInfo::open(info.number)) {
            return std::nullopt;
        }
        qvncore::Logger::info("[FullScreen] Window " + platform::formatWindowNumber(info.number) +
                              " takes the keyboard from a full-screen window, which stands behind "
                              "the panels until it is activated again");
        return info.number;
    }
    qvncore::Logger::info("[FullScreen] A full-screen window has the keyboard and no panel shows "
                          "a window to take it: it stays in front of the panels");
    return std::nullopt;
}

} // namespace FullScreenKeyboard
