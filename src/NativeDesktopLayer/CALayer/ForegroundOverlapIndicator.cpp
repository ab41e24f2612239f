#include "NativeDesktopLayer/CALayer/ForegroundOverlapIndicator.h"

#include "NativeDesktopLayer/CALayer/ForegroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/Desktop.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"

#include <cmath>

using platform::CGRect;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;
using qvnshared::WinInfo;
namespace bus = qvnshared::notifications;
namespace dispatch = platform::dispatch;

namespace {

// Candidate sides must reach deeper than this; the markers stored must reach at least
// `minimumOverlapDistance`.
constexpr double kCandidateDepth = 12.0;
// Sides whose depths lie this close to the shallowest one tie, and the centre offset decides.
constexpr double kTieBand = 20.0;

} // namespace

ForegroundOverlapIndicator& ForegroundOverlapIndicator::shared() {
    return platform::SharedInstances::get<ForegroundOverlapIndicator>();
}

ForegroundOverlapIndicator::ForegroundOverlapIndicator() {
    platform::NotificationCenter& center = platform::NotificationCenter::workspaceCenter();
    const std::weak_ptr<int> alive = lifetime_;
    for (const char* name :
         {bus::panelChangedNotification, bus::windowMovedNotification,
          bus::windowMinimizedNotification, bus::windowUnminimizedNotification}) {
        observers_.emplace_back(center,
                                center.addObserver(name, platform::Delivery::mainQueue,
                                                   [this, alive](const platform::Notification&) {
                                                       dispatch::MainQueue::async([this, alive] {
                                                           if (!alive.expired()) {
                                                               scheduleRecompute(0.02);
                                                           }
                                                       });
                                                   }));
    }
}

void ForegroundOverlapIndicator::scheduleRecompute(double delay) {
    if (recomputeWorkItem) {
        recomputeWorkItem->cancel();
    }
    const std::weak_ptr<int> alive = lifetime_;
    recomputeWorkItem = dispatch::makeWorkItem([this, alive, delay] {
        if (!alive.expired()) {
            triggerRecomputeOverlap(delay);
        }
    });
    dispatch::MainQueue::asyncAfter(delay, recomputeWorkItem);
}

void ForegroundOverlapIndicator::triggerRecomputeOverlap(double delay) {
    // The model moves under a drag; the markers wait for it to end.
    if (PanelResizeMonitor::shared().isResizeDragActive()) {
        scheduleRecompute(delay);
        return;
    }
    recomputeWorkItem.reset();
    apply(computeOverlaps());
}

std::optional<std::set<Overlap>> ForegroundOverlapIndicator::computeOverlaps() const {
    std::vector<uint64_t> panels;
    for (const uint64_t id : PanInfo::getAllArrangementKeys()) {
        if (PanInfo::doesExist(id) && PanInfo::isArrangement(id) && PanInfo::isVisible(id)) {
            panels.push_back(id);
        }
    }
    if (panels.empty()) {
        return std::nullopt;
    }
    std::set<uint32_t> windows;
    for (const uint64_t id : panels) {
        for (const unsigned int window : PanInfo::getTray(id)) {
            if (!WinInfo::isMinimized(window)) {
                windows.insert(window);
            }
        }
    }
    if (windows.empty()) {
        return std::nullopt;
    }
    std::set<Overlap> found;
    for (const uint64_t id : panels) {
        // A window fitted to its panel lies on the screen's pixels, the panel on whole points:
        // at a fractional scale they differ by part of a pixel, which sticks out of nothing.
        const CGRect panel =
            platform::Desktop::backend().alignedFrame(PanInfo::getPanInfo(id).getWindowCGRect());
        // Every window against every panel: a window may stick out into a neighbour.
        for (const uint32_t window : windows) {
            if (!WinInfo::doesExist(window) || WinInfo::isHidden(window)) {
                continue;
            }
            const CGRect frame = WinInfo::getRect(window);
            if (frame.width() <= 0 || frame.height() <= 0) {
                continue;
            }
            const CGRect inside = frame.intersection(panel);
            if (inside.isNull() || inside.isEmpty()) {
                continue;
            }
            const auto edge = overlapEdge(panel, frame, inside);
            if (edge && edge->depth >= minimumOverlapDistance) {
                found.insert(Overlap{static_cast<int64_t>(id), edge->edge});
            }
        }
    }
    if (found.empty()) {
        return std::nullopt;
    }
    return found;
}

std::optional<ForegroundOverlapIndicator::EdgeDepth>
ForegroundOverlapIndicator::overlapEdge(CGRect p, CGRect f, CGRect i) {
    std::vector<EdgeDepth> candidates;
    auto consider = [&](bool crosses, TrackingAreas edge, double depth) {
        if (crosses && depth > kCandidateDepth) {
            candidates.push_back({edge, depth});
        }
    };
    consider(f.minX() < p.minX(), TrackingAreas::leftEdge, i.maxX() - p.minX());
    consider(f.maxX() > p.maxX(), TrackingAreas::rightEdge, p.maxX() - i.minX());
    consider(f.maxY() > p.maxY(), TrackingAreas::bottomEdge, p.maxY() - i.minY());
    consider(f.minY() < p.minY(), TrackingAreas::topEdge, i.maxY() - p.minY());
    if (candidates.empty()) {
        return std::nullopt;
    }
    double shallowest = candidates.front().depth;
    for (const EdgeDepth& candidate : candidates) {
        shallowest = std::min(shallowest, candidate.depth);
    }
    std::vector<EdgeDepth> kept;
    for (const EdgeDepth& candidate : candidates) {
        if (std::abs(candidate.depth - shallowest) <= kTieBand) {
            kept.push_back(candidate);
        }
    }
    if (kept.size() == 1) {
        return EdgeDepth{kept.front().edge, shallowest};
    }
    // Top-left space: a positive dy means the window's centre lies lower on screen.
    const double dx = f.midX() - p.midX();
    const double dy = f.midY() - p.midY();
    TrackingAreas side;
    if (std::abs(dy) <= std::abs(dx)) {
        side = dx >= 0 ? TrackingAreas::rightEdge : TrackingAreas::leftEdge;
    } else {
        side = dy >= 0 ? TrackingAreas::bottomEdge : TrackingAreas::topEdge;
    }
    return EdgeDepth{side, shallowest};
}

void ForegroundOverlapIndicator::apply(const std::optional<std::set<Overlap>>& overlaps) {
    ForegroundFeedbackState::overlapIndicators() = overlaps.value_or(std::set<Overlap>{});
    refreshForegroundLayer();
}

void ForegroundOverlapIndicator::refreshForegroundLayer() {
    ForegroundWindow& window = ForegroundLayerController::shared().window();
    if (ForegroundFeedbackState::overlapIndicators().empty()) {
        window.destroyFeedbackLayer();
        return;
    }
    if (!window.feedbackLayer()) {
        window.createFeedbackLayer();
        if (const auto& layer = window.feedbackLayer()) {
            window.contentLayer().addSublayer(layer);
        }
    }
    window.redrawFeedbackLayer();
}

void ForegroundOverlapIndicator::hide() {
    if (!dispatch::isMainThread()) {
        const std::weak_ptr<int> alive = lifetime_;
        dispatch::MainQueue::async([this, alive] {
            if (!alive.expired()) {
                hide();
            }
        });
        return;
    }
    ForegroundFeedbackState::overlapIndicators().clear();
    refreshForegroundLayer();
}
