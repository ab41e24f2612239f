// Screens as the program's own windows see them: frames in the bottom-left space (origin at the
// bottom-left of the primary display, y up). The first screen is the primary one, which holds
// the menu bar; the main screen is the one with the keyboard focus and may be absent.
#pragma once

#include "platform/Geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// Posted on the default notification centre, null object, no user info, whenever the screens
// change (resolution, arrangement, a display added or removed).
inline constexpr const char* NSApplicationDidChangeScreenParametersNotification =
    "NSApplicationDidChangeScreenParametersNotification";

struct NSScreen {
    uint32_t displayID = 0;
    CGRect frame;
    // The frame without the menu bar and the Dock.
    CGRect visibleFrame;

    static std::optional<NSScreen> main();
    static std::vector<NSScreen> screens();
};

// Display ids and their bounds in the top-left space (the primary display at the origin).
std::vector<uint32_t> CGGetActiveDisplayList();
// The zero rectangle for an unknown display.
CGRect CGDisplayBounds(uint32_t displayID);

} // namespace platform
