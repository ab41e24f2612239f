#pragma once

// Marks, on the foreground overlay, the side of an arrangement panel across which an
// application window sticks out. A moment (0.02 s) after the model reports a change (a panel
// changed, a window moved, was minimized or came back, a full redraw of the desktop layer) it
// recomputes the markers; bursts of requests collapse into one recomputation, and while a panel
// edge or a panel window is being resized it waits until the drag is over. Window control hides
// the markers when a drag starts, since they are stale from then on.
//
// The markers themselves live in ForegroundFeedbackState; the overlay draws them.

#include "NativeDesktopLayer/CALayer/ForegroundFeedbackState.h"
#include "QvnShared/TrackingAreas.h"
#include "platform/DispatchWorkItem.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

class ForegroundOverlapIndicator {
public:
    static ForegroundOverlapIndicator& shared();

    // Listens for the model's changes for the life of the process.
    ForegroundOverlapIndicator();
    ForegroundOverlapIndicator(const ForegroundOverlapIndicator&) = delete;
    ForegroundOverlapIndicator& operator=(const ForegroundOverlapIndicator&) = delete;

    // Least depth, in points, that a marker must have.
    double minimumOverlapDistance = 12.0;

    // Recomputes the markers `delay` seconds from now; a later request replaces a pending one.
    void scheduleRecompute(double delay);
    // Removes every marker at once; from another thread it goes to the main queue first. A
    // pending recomputation still runs and may bring markers back.
    void hide();

    struct EdgeDepth {
        qvnshared::TrackingAreas edge;
        double depth;
        friend bool operator==(const EdgeDepth&, const EdgeDepth&) = default;
    };
    // Which side of panel P a window F (intersecting it in I; all top-left based) crosses: the
    // sides the window crosses with more than 12 points of it inside the panel, the shallowest
    // of them, and when several lie within 20 points of that one, the side the window's centre
    // leans towards. None when no side qualifies.
    static std::optional<EdgeDepth> overlapEdge(platform::CGRect panelRect,
                                                platform::CGRect windowRect,
                                                platform::CGRect intersection);
    // The markers for the current model; none when there are none.
    std::optional<std::set<Overlap>> computeOverlaps() const;

private:
    void triggerRecomputeOverlap(double delay);
    void apply(const std::optional<std::set<Overlap>>& overlaps);
    static void refreshForegroundLayer();

    platform::dispatch::WorkItemPtr recomputeWorkItem;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::vector<platform::ScopedObserver> observers_;
};
