#pragma once

// One table between X key codes and the program's positional key codes (KeyEvent.h). X key
// codes (evdev numbering plus 8, which every current X server uses) name a physical key, as the
// program's codes do, so a recorded hotkey means the same physical key on any layout.

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

std::optional<uint32_t> virtualKeyCodeFromX11(uint32_t x11KeyCode);
// Every X key code at that position (one for most keys).
std::vector<uint32_t> x11KeyCodesFromVirtual(uint32_t virtualKeyCode);

} // namespace platform
