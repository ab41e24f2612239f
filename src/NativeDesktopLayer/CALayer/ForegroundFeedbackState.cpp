#include "NativeDesktopLayer/CALayer/ForegroundFeedbackState.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/PanInfo.h"
#include "platform/SharedInstances.h"

#include <cmath>
#include <string>

using platform::CAShapeLayer;
using platform::CGRect;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;

namespace {

struct StoredOverlaps {
    std::set<Overlap> overlaps;
};

// One straight line along a side of the panel's window rectangle (x, bottom, w, h in the
// layer's space); none for a value that is not a side.
std::shared_ptr<CAShapeLayer> makePanelEdgeLayer(TrackingAreas edge, const qvnshared::Rect& panel,
                                                 double bottom, CGRect screenRect,
                                                 const QColor& strokeColor, double lineWidth,
                                                 double zPosition) {
    const double x = panel.x;
    const double w = panel.width;
    const double top = bottom + panel.height;
    QPointF from;
    QPointF to;
    switch (edge) {
    case TrackingAreas::leftEdge:
        from = {x, bottom};
        to = {x, top};
        break;
    case TrackingAreas::bottomEdge:
        from = {x, bottom};
        to = {x + w, bottom};
        break;
    case TrackingAreas::rightEdge:
        from = {x + w, bottom};
        to = {x + w, top};
        break;
    case TrackingAreas::topEdge:
        from = {x, top};
        to = {x + w, top};
        break;
    default:
        return nullptr;
    }
    auto layer = CAShapeLayer::make();
    layer->frame = screenRect;
    layer->path.moveTo(from);
    layer->path.lineTo(to);
    layer->strokeColor = strokeColor;
    layer->fillColor.reset();
    layer->lineWidth = lineWidth;
    layer->lineCap = platform::CALineCap::round;
    layer->zPosition = zPosition;
    return layer;
}

} // namespace

namespace ForegroundFeedbackState {

std::set<Overlap>& overlapIndicators() {
    return platform::SharedInstances::get<StoredOverlaps>().overlaps;
}

std::optional<std::set<Overlap>> visibleOverlapIndicators() {
    if (PanelResizeMonitor::shared().isResizeDragActive()) {
        return std::nullopt;
    }
    const std::set<Overlap>& overlaps = overlapIndicators();
    if (overlaps.empty()) {
        return std::nullopt;
    }
    return overlaps;
}

} // namespace ForegroundFeedbackState

std::vector<std::shared_ptr<CAShapeLayer>> foregroundFeedback(platform::CALayer& parentLayer,
                                                              CGRect screenRect) {
    const int height = static_cast<int>(screenRect.integral().height());
    const std::optional<std::set<Overlap>> markers =
        ForegroundFeedbackState::visibleOverlapIndicators();
    if (!markers) {
        return {};
    }
    const QColor stroke = DesignSystem::Colors::Panel::constraintViolation().resolve();
    const double lineWidth = PanInfo::getPanelTrackingSize() / 2.0;
    constexpr double kZPosition = 3.0;

    std::vector<std::shared_ptr<CAShapeLayer>> added;
    for (int slot = 1; slot <= PanInfo::getArrangementCount(); ++slot) {
        const uint64_t panelID = PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(slot));
        if (!PanInfo::doesExist(panelID)) {
            continue;
        }
        const qvnshared::Rect rect = PanInfo::getWindowRect(panelID);
        const double bottom = height - (static_cast<double>(rect.y) + rect.height);
        for (const Overlap& marker : *markers) {
            if (marker.panelID != static_cast<int64_t>(panelID)) {
                continue;
            }
            auto layer = makePanelEdgeLayer(marker.edge, rect, bottom, screenRect, stroke,
                                            lineWidth, kZPosition);
            if (!layer) {
                continue;
            }
            layer->name = "overlap_" + std::to_string(panelID) + "_" +
                          std::to_string(static_cast<int>(marker.edge));
            parentLayer.addSublayer(layer);
            added.push_back(layer);
        }
    }
    return added;
}
