#include "NativeDesktopLayer/CALayer/PanelButtonSquare.h"

#include <algorithm>

using platform::CGRect;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;

CGRect panelButtonSquare(const CGRect& tracking, TrackingAreas area, const CGRect& buttonGroup) {
    if (tracking.isNull() || tracking.width() <= 0 || tracking.height() <= 0) {
        return CGRect::zero();
    }
    const double side = std::min(
        {tracking.width(), tracking.height(), static_cast<double>(PanInfo::getFlyoutButtonSize())});
    const bool topGroup = area == TrackingAreas::restoreButton ||
                          area == TrackingAreas::thumbnailButton ||
                          area == TrackingAreas::pinButton;
    const double y = topGroup ? buttonGroup.minY() + (buttonGroup.height() - side) / 2
                              : tracking.midY() - side / 2;
    return CGRect(tracking.midX() - side / 2, y, side, side);
}

CGRect panelButtonSquare(const PanInfo& panel, TrackingAreas area) {
    return panelButtonSquare(panel.getTrackingArea(area), area,
                             panel.getTrackingArea(TrackingAreas::buttonGroup));
}
