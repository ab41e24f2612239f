#pragma once

// Whether anything covers the desktop layer at a pointer position: its chrome may take a press or
// a hover only where a person sees it. A window of this program that takes mouse events covers
// it wherever it lies. Other windows cover it where they stand in front of the layer's window,
// as the window system stacks them; a window behind it shows only through the dimming, under
// the chrome drawn over it. Where the window system cannot tell the stacking (the simulated
// desktop, a layer that does not show), any visible window of another application over the
// point counts.

#include "platform/Geometry.h"

struct DesktopOcclusion {
    DesktopOcclusion() = delete;

    // `point` is in the bottom-left space of pointer positions.
    static bool isOccluded(platform::CGPoint point);
    static bool isBackgroundVisible(platform::CGPoint point) { return !isOccluded(point); }
    // Whether a shown window of this program that takes mouse events lies over the point.
    static bool isOverOwnWindow(platform::CGPoint point);
};
