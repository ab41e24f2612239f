#pragma once

// Where arrangement panels may lie and how small they may get, whether a pointer position is
// away from the panels, and the search for a free desktop spot for a thumbnail card. Everything
// is derived from the main screen and the panel registry at the moment of the call.

#include "QvnShared/Rect.h"
#include "platform/Geometry.h"

#include <cstdint>
#include <optional>

namespace Panels {

// 20 % of the main screen's width and 40 % of its height.
double minWidth();
double minHeight();
// The same, truncated toward zero.
int32_t minWidth32();
int32_t minHeight32();

// The area, in model coordinates, in which arrangement panels' windows may lie: the visible
// frame less an 8-point margin and room for the flyouts, tracking strips and tray. The zero
// rectangle without a main screen.
platform::CGRect usableRect();
// The edges of usableRect, truncated toward zero.
qvnshared::Rect::Bounds usableBounds();

// Whether a pointer position (bottom-left space) lies off the arrangement as a whole.
bool isOutside(platform::CGPoint point);
// Whether a pointer position lies off the chrome of one panel: anywhere but the ring between
// its window and the edge of its superset area.
bool isOutside(platform::CGPoint point, uint64_t panelID);

// Whether a pointer position lies on the line drawn along a panel's outline. The line is a point
// wide on the outline itself, and the screen's pixels that show it reach up to two points
// outside it at the scales a desktop picks; there a press takes the panel's edge, whatever lies
// beside the panel (the left column and its dim strip).
bool isOnOutline(platform::CGPoint point);

// A spot of the given size on the visible desktop that covers no arrangement panel, in the
// bottom-left space: the preferred origin when that is free (clamped into the desktop), else the
// first free position of a 10-point grid, rows from the bottom. `ignoring` is accepted for the
// callers' sake and not consulted.
std::optional<platform::CGRect> findAvailableSpace(platform::CGSize size,
                                                   std::optional<platform::CGPoint> preferredOrigin,
                                                   std::optional<uint32_t> ignoring = std::nullopt);

} // namespace Panels
