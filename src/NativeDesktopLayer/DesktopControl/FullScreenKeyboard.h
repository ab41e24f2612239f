#pragma once

// A full-screen window stands apart from the desktop: the program leaves it where it is, out of
// the panels. Window managers keep a full-screen window that has the keyboard in front of every
// other window, the desktop layer's panels and dimming included, so one that has the keyboard
// when the program comes to its desktop would hide the whole of it.

#include <cstdint>
#include <optional>

namespace FullScreenKeyboard {

// When a full-screen window has the keyboard (or gets it back as the program's own window that
// took it goes), the window the panels show in front gets it: the full-screen window, keeping
// its full screen, then stands behind the desktop layer until the person activates it again.
// The window activated; none when no full-screen window had the keyboard or no panel shows a
// window.
std::optional<uint32_t> handToThePanels();

} // namespace FullScreenKeyboard
