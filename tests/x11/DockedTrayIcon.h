#pragma once

// The program's tray icon docked in a real system tray on the test display: trayer at the top
// right edge, as in the README's nested session. For the X11 tests of the tray menu and of what
// covers the tray.

#include "support/X11TestSupport.h"

#include <memory>
#include <optional>

namespace quorvane::testing::x11 {

class DockedTrayIcon {
public:
    // Starts trayer, shows the program's tray item and waits until its icon is docked and
    // drawn. Where the icon lies on the screen; none, with the test failed, when it never docks.
    std::optional<Rect> dock(X11Probe& probe);

private:
    std::unique_ptr<ClientProgram> trayer_;
};

// Whether the screen shows something light within `rect`: the white tray symbol, or the menu's
// light rows, once they are painted.
bool showsLightPixels(const Rect& rect);

} // namespace quorvane::testing::x11
