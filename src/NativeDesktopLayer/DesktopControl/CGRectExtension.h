#pragma once

// Rectangle operations shared by the desktop-control code: the flip between the model's
// top-left space and the bottom-left space of window frames and pointer positions (against the
// main screen's height, read afresh on every call), clamping into bounds and the overlap test.

#include "QvnShared/Rect.h"
#include "platform/Geometry.h"

#include <vector>

// x, width and height kept; y becomes the main screen frame's height (0 without a main screen)
// minus the rectangle's maxY. Its own inverse.
platform::CGRect yFlipped(const platform::CGRect& rect);

// Same size, origin moved into `bounds`. The minimum edge wins, so a rectangle larger than the
// bounds starts at their minX or minY.
platform::CGRect clampOrigin(const platform::CGRect& rect, const platform::CGRect& to);

// Whether the rectangle shares an area with at least one of `any`; false for none.
bool overlaps(const platform::CGRect& rect, const std::vector<platform::CGRect>& any);

// The answer of yFlipped(rect).contains(point) against a screen height read once, without
// building rectangles: for the hit tests that run while the desktop's left button waits.
// A rectangle without a positive width and height contains nothing.
bool flippedContains(const qvnshared::Rect& rect, platform::CGPoint point, double height);
