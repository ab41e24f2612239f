#pragma once

// Turns a Qt key press into the key event the hotkey code reads: the positional key code (from
// the X key code when the press came from X11, otherwise from Qt's key as it sits on a US
// keyboard), the letter or digit the key types on the current layout, and the modifiers.

#include "platform/KeyEvent.h"

#include <QKeyEvent>

#include <optional>

platform::KeyEvent keyEventFrom(const QKeyEvent& event);

// The positional key code of a Qt key on a US keyboard; none for keys without one.
std::optional<uint32_t> virtualKeyCodeFromQtKey(int qtKey, bool keypad);
