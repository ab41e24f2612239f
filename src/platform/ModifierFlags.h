#pragma once

// The modifier flags a key event carries; their bit values are the ones saved hotkeys hold.
// Only control, option, shift and command take part in hotkeys; the others are carried so that
// code can show it ignores them.

#include <cstdint>

namespace platform {

enum class ModifierFlags : uint32_t {
    none = 0,
    capsLock = 1u << 16,
    shift = 1u << 17,
    control = 1u << 18,
    option = 1u << 19,
    command = 1u << 20,
    numericPad = 1u << 21,
    help = 1u << 22,
    function = 1u << 23,
};

constexpr ModifierFlags operator|(ModifierFlags a, ModifierFlags b) {
    return static_cast<ModifierFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr ModifierFlags operator&(ModifierFlags a, ModifierFlags b) {
    return static_cast<ModifierFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr ModifierFlags& operator|=(ModifierFlags& a, ModifierFlags b) {
    return a = a | b;
}
constexpr bool contains(ModifierFlags set, ModifierFlags flag) {
    return (set & flag) == flag && flag != ModifierFlags::none;
}

// Control, option, shift and command: the flags a hotkey is made of.
inline constexpr ModifierFlags hotkeyModifierMask =
    ModifierFlags::control | ModifierFlags::option | ModifierFlags::shift | ModifierFlags::command;

} // namespace platform
