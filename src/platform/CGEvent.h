// Left-button events as the global event tap hands them over, and the pointer's button state.
#pragma once

#include "platform/Geometry.h"

#include <cstdint>

namespace platform {

enum class CGEventType : uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    mouseMoved = 5,
    leftMouseDragged = 6,
    // Not input: the tap tells its callback that it was switched off.
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

// The event mask bit of a type, as the tap's mask is written.
constexpr uint64_t CGEventMaskBit(CGEventType type) {
    return uint64_t{1} << static_cast<uint32_t>(type);
}

struct CGEvent {
    CGEventType type = CGEventType::null;
    // Bottom-left space (origin at the bottom-left of the main display, y up): what the tap's
    // readers call the unflipped location.
    CGPoint unflippedLocation;
    // 1 for a single press, 2 for the second press of a double click, ...
    int64_t clickCount = 1;
    // The event went on to the window under the pointer before the callback heard of it (a
    // press outside the tap's press regions): the callback only observes it, and its answer is
    // not used.
    bool listenOnly = false;
};

// Bit 0 of the pressed-button state: the left button.
inline constexpr uint32_t kLeftMouseButtonMask = 1u << 0;

} // namespace platform
