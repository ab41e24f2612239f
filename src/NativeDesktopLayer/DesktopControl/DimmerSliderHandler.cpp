#include "NativeDesktopLayer/DesktopControl/DimmerSliderHandler.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/CGRectExtension.h"
#include "NativeDesktopLayer/DesktopControl/DesktopOcclusion.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "NativeDesktopLayer/DesktopControl/Panels.h"
#include "QvnShared/PanInfo.h"
#include "platform/NSApplication.h"
#include "platform/SharedInstances.h"

#include <algorithm>
#include <cmath>

using platform::CGPoint;
using platform::CGRect;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;

DimmerSliderHandler& DimmerSliderHandler::shared() {
    return platform::SharedInstances::get<DimmerSliderHandler>();
}

DimmerSliderHandler::DimmerSliderHandler() {
    MouseEventTapManager::shared().registerHandler(*this);
}

DimmerSliderHandler::~DimmerSliderHandler() {
    if (platform::SharedInstances::exists<MouseEventTapManager>()) {
        MouseEventTapManager::shared().forget(this);
    }
}

std::optional<CGRect> DimmerSliderHandler::dimmerSliderRegion() {
    if (PanInfo::getArrangementCount() < 1) {
        return std::nullopt;
    }
    const uint64_t panelID = PanInfo::panelIDFromArrangementID(1);
    if (!PanInfo::doesExist(panelID)) {
        return std::nullopt;
    }
    const CGRect strip =
        yFlipped(PanInfo::getPanInfo(panelID).getTrackingArea(TrackingAreas::dimmerSlider));
    if (strip.isEmpty()) {
        return std::nullopt;
    }
    return strip;
}

bool DimmerSliderHandler::isDimmerSliderRegion(CGPoint point) {
    const auto strip = dimmerSliderRegion();
    return strip && strip->contains(point);
}

bool DimmerSliderHandler::isFlyoutVisible() {
    if (PanInfo::getArrangementCount() < 1) {
        return false;
    }
    const uint64_t panelID = PanInfo::panelIDFromArrangementID(1);
    return PanInfo::doesExist(panelID) &&
           PanInfo::getPanInfo(panelID).getTrackingArea(TrackingAreas::leftColumn).width() > 0;
}

bool DimmerSliderHandler::canHandle(CGPoint point) {
    // The strip reaches the panel's edge; the line drawn along the edge drags the edge.
    return isDimmerSliderRegion(point) && !Panels::isOnOutline(point) &&
           !DesktopOcclusion::isOccluded(point) && isFlyoutVisible();
}

std::vector<CGRect> DimmerSliderHandler::pressRegions() {
    if (const auto strip = dimmerSliderRegion()) {
        return {*strip};
    }
    return {};
}

bool DimmerSliderHandler::handleMouseDown(CGPoint point) {
    if (!canHandle(point)) {
        isTrackingDrag = false;
        return false;
    }
    isTrackingDrag = true;
    platform::NSApplication::activateIgnoringOtherApps();
    // The strip's help text would stand over the flyout the whole drag, where the hand works.
    if (platform::SharedInstances::exists<PanelButtonHandler>()) {
        PanelButtonHandler::shared().hideTooltipForDrag();
    }
    updateDimmer(point);
    return true;
}

bool DimmerSliderHandler::handleMouseDragged(CGPoint point) {
    if (isTrackingDrag) {
        updateDimmer(point);
    }
    return isTrackingDrag;
}

bool DimmerSliderHandler::handleMouseUp(CGPoint point) {
    if (!isTrackingDrag) {
        return false;
    }
    updateDimmer(point);
    isTrackingDrag = false;
    // The drag was the strip's, so the chrome's hover still holds the place of the press; a
    // pointer that stays still after the release would leave the flyout shown where it no
    // longer is.
    if (platform::SharedInstances::exists<PanelButtonHandler>()) {
        PanelButtonHandler::shared().updateHover(point);
    }
    return true;
}

bool DimmerSliderHandler::handleLostMouseUp(CGPoint lastSeen) {
    if (!isTrackingDrag) {
        return false;
    }
    // Where the pointer was last seen in the drag is not where it is now: the next movement
    // sets the hover.
    updateDimmer(lastSeen);
    isTrackingDrag = false;
    return true;
}

std::optional<int> DimmerSliderHandler::stepForHeight(double y, const CGRect& strip, int maximum) {
    const double height = strip.height();
    if (!(height > 0)) {
        return std::nullopt;
    }
    const double clamped = std::max(strip.minY(), std::min(strip.maxY(), y));
    // (1 - f) x maximum with f = (clamped - minY) / height, written so that no rounding of f
    // moves an exact half (a strip 200 high, 99 above its bottom: 50.5) below the half.
    // std::lround rounds halves away from zero.
    return static_cast<int>(std::lround((strip.maxY() - clamped) * maximum / height));
}

void DimmerSliderHandler::updateDimmer(CGPoint point) {
    const auto strip = dimmerSliderRegion();
    if (!strip) {
        return;
    }
    auto& stepper = BackgroundLayerController::shared().dimStepper;
    if (const auto step = stepForHeight(point.y, *strip, stepper.maximum())) {
        stepper.setCurrentStep(*step);
    }
}
