#pragma once

// A key press as the hotkey code sees it: the positional key code (the program's virtual key
// codes, fixed by the key's place on a US keyboard whatever the layout, and stored in saved
// hotkeys), the characters the key types on the current layout with no modifier held, and the
// modifier flags held.

#include "platform/ModifierFlags.h"

#include <cstdint>
#include <string>

namespace platform {

struct KeyEvent {
    uint32_t keyCode = 0;
    std::string charactersIgnoringModifiers; // UTF-8; empty when the key types nothing
    ModifierFlags modifierFlags = ModifierFlags::none;
};

} // namespace platform
