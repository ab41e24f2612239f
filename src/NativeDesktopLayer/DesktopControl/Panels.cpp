/*
 * Turns the main screen's frames and the rectangles of registered panels into size limits, pointer
 * hit tests and free spots for cards. Two coordinate spaces meet here: screen frames, pointer
 * positions and found spots count up from the bottom left, while panel rectangles and the usable
 * area are in the flipped model space. A rectangle therefore passes through yFlipped before it
 * meets a value of the other space. The limits and the spot search both start from the same
 * margined visible frame, and each has to test it for null before doing arithmetic on it.
 */
#include "NativeDesktopLayer/DesktopControl/Panels.h"

#include "NativeDesktopLayer/DesktopControl/CGRectExtension.h"
#include "NativeDesktopLayer/DesktopControl/Screen.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/TrackingAreas.h"
#include "platform/LogFormat.h"
#include "platform/NumericConversion.h"
#include "qvncore/Logger.h"

#include <cmath>
#include <string>
#include <vector>

using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using platform::formatDouble;
using platform::formatRect;
using qvnshared::PanInfo;

namespace Panels {

namespace {

constexpr double kScreenMargin = 8;
constexpr double kScanStep = 10;

// The visible frame less the screen margin; null when there is no room at all.
CGRect marginedVisibleFrame() {
    return Screen::visible().insetBy(kScreenMargin, kScreenMargin);
}

std::string sizeText(CGSize size) {
    return "(" + formatDouble(size.width) + ", " + formatDouble(size.height) + ")";
}

bool isFinite(CGSize size) {
    return std::isfinite(size.width) && std::isfinite(size.height);
}

} // namespace

// A 1920 by 1080 screen gives a minimum of 384 by 432. Without a main screen the frame is zero,
// and so are both minimums.
double minWidth() {
    return Screen::full().width() * 0.2;
}

double minHeight() {
    return Screen::full().height() * 0.4;
}

int32_t minWidth32() {
    return platform::saturatingInt32(minWidth());
}

int32_t minHeight32() {
    return platform::saturatingInt32(minHeight());
}

CGRect usableRect() {
    const CGRect margined = marginedVisibleFrame();
    if (margined.isNull()) {
        // No main screen (or one too small for the margin): nothing is usable.
        return CGRect::zero();
    }
    // After the flip minY is the top edge, so the flyout room is taken from the left, right and
    // top, and the tray room from the bottom. With a flyout of 40, a tray of 60 and tracking
    // strips of 10, the width loses 100 and the height 50 + 70 = 120.
    const CGRect flipped = yFlipped(margined);
    const double side = PanInfo::getFlyoutSize() + PanInfo::getPanelTrackingSize();
    const double bottom = PanInfo::getTraySize() + PanInfo::getPanelTrackingSize();
    return CGRect(flipped.minX() + side, flipped.minY() + side, flipped.width() - 2 * side,
                  flipped.height() - side - bottom);
}

// Each edge is converted by itself, not the origin and size: edges at 58.6 and 900.4 become 58 and
// 900.
qvnshared::Rect::Bounds usableBounds() {
    const CGRect usable = usableRect();
    return qvnshared::Rect::Bounds{
        platform::saturatingInt32(usable.minX()), platform::saturatingInt32(usable.minY()),
        platform::saturatingInt32(usable.maxX()), platform::saturatingInt32(usable.maxY())};
}

bool isOutside(CGPoint point) {
    const CGRect arrangement = yFlipped(PanInfo::getArrangementCGRect());
    if (arrangement.isEmpty()) {
        return true;
    }
    return !arrangement.contains(point);
}

bool isOutside(CGPoint point, uint64_t panelID) {
    if (panelID == 0 || !PanInfo::doesExist(panelID)) {
        return true;
    }
    const PanInfo panel = PanInfo::getPanInfo(panelID);
    const CGRect superset = yFlipped(panel.getTrackingArea(qvnshared::TrackingAreas::supersetArea));
    if (superset.isEmpty() || !superset.contains(point)) {
        return true;
    }
    // The point is within the superset here, so being inside the window area is the one remaining
    // way to be off the chrome.
    return yFlipped(panel.getTrackingArea(qvnshared::TrackingAreas::windowInnerArea))
        .contains(point);
}

// For a left edge at x = 100 the band runs from 98 to 101: the outline grown by 2 must contain the
// point and the outline shrunk by 1 must not.
bool isOnOutline(CGPoint point) {
    constexpr double kOutsideReach = 2;
    constexpr double kInsideReach = 1;
    for (const uint64_t panelID : PanInfo::getAllArrangementKeys()) {
        if (!PanInfo::isVisible(panelID)) {
            continue;
        }
        const CGRect outline = yFlipped(PanInfo::getPanInfo(panelID).getPanelCGRect());
        if (outline.isEmpty()) {
            continue;
        }
        if (outline.insetBy(-kOutsideReach, -kOutsideReach).contains(point) &&
            !outline.insetBy(kInsideReach, kInsideReach).contains(point)) {
            return true;
        }
    }
    return false;
}

std::optional<CGRect> findAvailableSpace(CGSize size, std::optional<CGPoint> preferredOrigin,
                                         std::optional<uint32_t> /*ignoring*/) {
    const CGRect bounds = marginedVisibleFrame();
    // A null frame (no main screen) has infinite edges and would never end the scan below; a
    // size that is not a number would pass the comparison. Neither fits anywhere.
    if (bounds.isNull() || !isFinite(size) || bounds.width() < size.width ||
        bounds.height() < size.height) {
        qvncore::Logger::warn("[Thumbnail] Requested size=" + sizeText(size) +
                              " does not fit into visible bounds=" + formatRect(bounds));
        return std::nullopt;
    }

    std::vector<CGRect> occupied;
    // Registered panels block space whether or not they are visible, and with their whole
    // superset, so a card doesn't cover the chrome around a window either.
    for (uint64_t panelID : PanInfo::getRegisteredArrangementKeys()) {
        const CGRect superset = yFlipped(PanInfo::getPanInfo(panelID).getSupersetCGRect());
        if (!superset.isEmpty()) {
            occupied.push_back(superset);
        }
    }
    qvncore::Logger::info("[Thumbnail] findAvailableSpace: size=" + sizeText(size) +
                          ", bounds=" + formatRect(bounds) +
                          ", occupiedCount=" + std::to_string(occupied.size()));

    if (preferredOrigin && std::isfinite(preferredOrigin->x) && std::isfinite(preferredOrigin->y)) {
        // Clamping comes before the overlap test, since moving the rectangle into the bounds can
        // push it onto a panel. The size check above ensures that it fits.
        const CGRect candidate = clampOrigin(CGRect(*preferredOrigin, size), bounds);
        if (!overlaps(candidate, occupied)) {
            qvncore::Logger::info("[Thumbnail] findAvailableSpace: using preferred rect=" +
                                  formatRect(candidate));
            return candidate;
        }
        qvncore::Logger::info(
            "[Thumbnail] findAvailableSpace: preferred rect=" + formatRect(candidate) +
            " overlaps panels, scanning for alternative space");
    }

    // The grid starts one step inside the bounds. With bounds from 8 to 992 and a width of 200, x
    // runs 18, 28 and so on up to 788, as 798 + 200 would pass 992. A size that leaves less than a
    // step of room gets no grid position and can only be placed by the preferred origin.
    for (double y = bounds.minY() + kScanStep; y + size.height <= bounds.maxY(); y += kScanStep) {
        for (double x = bounds.minX() + kScanStep; x + size.width <= bounds.maxX();
             x += kScanStep) {
            const CGRect candidate(x, y, size.width, size.height);
            if (!overlaps(candidate, occupied)) {
                qvncore::Logger::info("[Thumbnail] findAvailableSpace: found rect=" +
                                      formatRect(candidate));
                return candidate;
            }
        }
    }

    qvncore::Logger::warn(
        "[Thumbnail] No available desktop space for thumbnail size=" + sizeText(size) +
        "; occupiedCount=" + std::to_string(occupied.size()) + ", bounds=" + formatRect(bounds));
    return std::nullopt;
}

} // namespace Panels
