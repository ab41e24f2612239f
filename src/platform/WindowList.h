// The window server's list of windows, front to back, and the window levels. Frames are in the
// top-left space of the desktop model (origin at the top-left of the main display, y down).
#pragma once

#include "platform/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using CGWindowID = uint32_t;
inline constexpr CGWindowID kCGNullWindowID = 0;

struct CGWindowInfo {
    CGWindowID number = 0;
    int32_t ownerPID = 0;
    std::string ownerName;
    std::string name; // the window's title
    int32_t layer = 0;
    CGRect bounds;
    bool isOnscreen = false;
    double alpha = 1.0;
};

enum class CGWindowListOption : uint32_t {
    all = 0,          // kCGWindowListOptionAll
    onScreenOnly = 1, // kCGWindowListOptionOnScreenOnly
};

// Every window (or only those on screen), frontmost first: higher layers before lower ones, and
// within a layer the most recently raised first. `relativeToWindow` is accepted for the shape
// of the call; every caller passes kCGNullWindowID. None when the list cannot be had.
std::optional<std::vector<CGWindowInfo>> CGWindowListCopyWindowInfo(CGWindowListOption option,
                                                                    CGWindowID relativeToWindow);

enum class CGWindowLevelKey { normalWindow };

int32_t CGWindowLevelForKey(CGWindowLevelKey key);

} // namespace platform
