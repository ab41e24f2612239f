#pragma once

// The overlap markers: which side of which arrangement panel a window sticks out across, as the
// overlap indicator last found them, and their drawing as line layers on the foreground overlay.

#include "QvnShared/TrackingAreas.h"
#include "platform/CALayer.h"
#include "platform/Geometry.h"

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// One marker: the side `edge` (left, right, top = upper on screen, bottom = lower on screen) of
// the window rectangle of arrangement panel `panelID`.
struct Overlap {
    int64_t panelID = 0;
    qvnshared::TrackingAreas edge = qvnshared::TrackingAreas::leftEdge;

    friend auto operator<=>(const Overlap&, const Overlap&) = default;
};

namespace ForegroundFeedbackState {

// The markers of the last recomputation; written only by the overlap indicator.
std::set<Overlap>& overlapIndicators();
// The markers that may be drawn now: none during a resize drag or when there are none.
std::optional<std::set<Overlap>> visibleOverlapIndicators();

} // namespace ForegroundFeedbackState

// Adds one orange line layer per visible marker to `parentLayer`, along the marked side of the
// panel's window rectangle, and answers them in slot order. `screenRect` is the overlay's
// bottom-left space with origin 0.
std::vector<std::shared_ptr<platform::CAShapeLayer>>
foregroundFeedback(platform::CALayer& parentLayer, platform::CGRect screenRect);
