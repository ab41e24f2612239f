#pragma once

// Whether anything covers the desktop layer at a pointer position. The desktop layer's window
// lies beneath every other window, so its chrome may take a press or a hover only where neither
// a window of this program that takes mouse events nor a visible window of another application
// lies over the point. There is no stacking test: any such window over the point counts.

#include "platform/Geometry.h"

struct DesktopOcclusion {
    DesktopOcclusion() = delete;

    // `point` is in the bottom-left space of pointer positions.
    static bool isOccluded(platform::CGPoint point);
    static bool isBackgroundVisible(platform::CGPoint point) { return !isOccluded(point); }
    // Whether a shown window of this program that takes mouse events lies over the point.
    static bool isOverOwnWindow(platform::CGPoint point);
};
