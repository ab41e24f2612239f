#include "Components/KeyEventTranslation.h"

#include "Managers/ShortcutKey.h"
#include "platform/X11KeyCodes.h"

#include <QGuiApplication>

#include <map>

using platform::ModifierFlags;

std::optional<uint32_t> virtualKeyCodeFromQtKey(int qtKey, bool keypad) {
    if (keypad) {
        static const std::map<int, uint32_t> keypadKeys = {
            {Qt::Key_0, 82},        {Qt::Key_1, 83},     {Qt::Key_2, 84},      {Qt::Key_3, 85},
            {Qt::Key_4, 86},        {Qt::Key_5, 87},     {Qt::Key_6, 88},      {Qt::Key_7, 89},
            {Qt::Key_8, 91},        {Qt::Key_9, 92},     {Qt::Key_Period, 65}, {Qt::Key_Slash, 75},
            {Qt::Key_Asterisk, 67}, {Qt::Key_Minus, 78}, {Qt::Key_Plus, 69},   {Qt::Key_Enter, 76},
            {Qt::Key_Equal, 81},    {Qt::Key_Clear, 71},
        };
        if (auto it = keypadKeys.find(qtKey); it != keypadKeys.end()) {
            return it->second;
        }
    }
    static const std::map<int, uint32_t> specialKeys = {
        {Qt::Key_Escape, 53},    {Qt::Key_Tab, 48},        {Qt::Key_Backtab, 48},
        {Qt::Key_Backspace, 51}, {Qt::Key_Return, 36},     {Qt::Key_Enter, 76},
        {Qt::Key_Insert, 114},   {Qt::Key_Delete, 117},    {Qt::Key_Home, 115},
        {Qt::Key_End, 119},      {Qt::Key_Left, 123},      {Qt::Key_Up, 126},
        {Qt::Key_Right, 124},    {Qt::Key_Down, 125},      {Qt::Key_PageUp, 116},
        {Qt::Key_PageDown, 121}, {Qt::Key_Shift, 56},      {Qt::Key_Control, 59},
        {Qt::Key_Meta, 55},      {Qt::Key_Alt, 58},        {Qt::Key_CapsLock, 57},
        {Qt::Key_Space, 49},     {Qt::Key_Apostrophe, 39}, {Qt::Key_QuoteDbl, 39},
        {Qt::Key_VolumeUp, 72},  {Qt::Key_VolumeDown, 73}, {Qt::Key_VolumeMute, 74},
        {Qt::Key_Help, 114},     {Qt::Key_Clear, 71},
    };
    if (auto it = specialKeys.find(qtKey); it != specialKeys.end()) {
        return it->second;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F20) {
        if (auto key = ShortcutKey::fromName("f" + std::to_string(qtKey - Qt::Key_F1 + 1))) {
            return key->keyCode();
        }
    }
    // Printable keys are named by the character they stand for.
    if (qtKey > 0x20 && qtKey < 0x7f) {
        if (auto key = ShortcutKey::fromName(std::string(1, static_cast<char>(qtKey)))) {
            return key->keyCode();
        }
    }
    return std::nullopt;
}

platform::KeyEvent keyEventFrom(const QKeyEvent& event) {
    platform::KeyEvent out;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::ShiftModifier) {
        out.modifierFlags |= ModifierFlags::shift;
    }
    if (modifiers & Qt::ControlModifier) {
        out.modifierFlags |= ModifierFlags::control;
    }
    if (modifiers & Qt::AltModifier) {
        out.modifierFlags |= ModifierFlags::option;
    }
    if (modifiers & Qt::MetaModifier) {
        out.modifierFlags |= ModifierFlags::command;
    }
    const bool keypad = (modifiers & Qt::KeypadModifier) != 0;
    if (keypad) {
        out.modifierFlags |= ModifierFlags::numericPad;
    }

    std::optional<uint32_t> code;
    if (event.nativeScanCode() != 0 && QGuiApplication::platformName() == "xcb") {
        code = platform::virtualKeyCodeFromX11(event.nativeScanCode());
    }
    if (!code) {
        code = virtualKeyCodeFromQtKey(event.key(), keypad);
    }
    // Past the table's last code, so an unknown key never passes for a known one.
    out.keyCode = code.value_or(0xFFFF);

    // Qt names letters and digits by what the layout types, whatever the modifiers; those are
    // the characters the press is written with.
    const int key = event.key();
    if (!keypad && key >= Qt::Key_A && key <= Qt::Key_Z) {
        out.charactersIgnoringModifiers = std::string(1, static_cast<char>('a' + key - Qt::Key_A));
    } else if (!keypad && key >= Qt::Key_0 && key <= Qt::Key_9) {
        out.charactersIgnoringModifiers = std::string(1, static_cast<char>('0' + key - Qt::Key_0));
    }
    return out;
}
