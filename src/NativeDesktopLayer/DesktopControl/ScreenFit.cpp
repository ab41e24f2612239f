#include "NativeDesktopLayer/DesktopControl/ScreenFit.h"

#include "QvnShared/WinInfo.h"
#include "platform/NSScreen.h"
#include "qvncore/WindowPlaces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using platform::CGRect;

namespace {

// The screens' areas in the top-left space of window frames, which is flipped at the
// primary screen's height.
std::vector<CGRect> usableAreas() {
    const std::vector<platform::NSScreen> screens = platform::NSScreen::screens();
    std::vector<CGRect> areas;
    if (screens.empty()) {
        return areas;
    }
    const double height = screens.front().frame.height();
    for (const platform::NSScreen& screen : screens) {
        // The whole screen: a place under a panel of the desktop's own is still a place the
        // window had, and its title bar stays on the screen.
        if (!screen.frame.isEmpty()) {
            areas.push_back(screen.frame.yFlipped(height));
        }
    }
    return areas;
}

double gapBetween(const CGRect& a, const CGRect& b) {
    const double dx = std::max({0.0, a.minX() - b.maxX(), b.minX() - a.maxX()});
    const double dy = std::max({0.0, a.minY() - b.maxY(), b.minY() - a.maxY()});
    return std::hypot(dx, dy);
}

// The area the rectangle overlaps most, else the nearest one; null without areas.
const CGRect* screenOf(const CGRect& rect, const std::vector<CGRect>& areas) {
    const CGRect* best = nullptr;
    double bestOverlap = 0;
    for (const CGRect& area : areas) {
        const CGRect overlap = rect.intersection(area);
        const double size = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        if (size > bestOverlap) {
            best = &area;
            bestOverlap = size;
        }
    }
    if (best == nullptr) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const CGRect& area : areas) {
            if (const double d = gapBetween(rect, area); d < nearest) {
                best = &area;
                nearest = d;
            }
        }
    }
    return best;
}

} // namespace

CGRect fittedOnScreen(const CGRect& rect) {
    const std::vector<CGRect> areas = usableAreas();
    if (areas.empty() || rect.isEmpty()) {
        return rect;
    }
    const CGRect& area = *screenOf(rect, areas);
    const double width = std::min(rect.width(), area.width());
    const double height = std::min(rect.height(), area.height());
    const double x = std::clamp(rect.origin.x, area.minX(), area.maxX() - width);
    const double y = std::clamp(rect.origin.y, area.minY(), area.maxY() - height);
    return CGRect(x, y, width, height);
}

CGRect placedOnScreen(const CGRect& rect, const std::vector<CGRect>& screensThen) {
    const CGRect* then = screenOf(rect, screensThen);
    if (then == nullptr || rect.isEmpty()) {
        return fittedOnScreen(rect);
    }
    const std::vector<CGRect> now = usableAreas();
    if (std::find(now.begin(), now.end(), *then) != now.end()) {
        return rect;
    }
    return fittedOnScreen(rect);
}

CGRect ownPlaceOnScreen(uint32_t windowID) {
    using qvnshared::WinInfo;
    const CGRect own = WinInfo::getOriginalRect(windowID);
    const auto kept = qvncore::WindowPlaces::find(windowID, WinInfo::getProcessID(windowID));
    return placedOnScreen(own, kept ? kept->screens : std::vector<CGRect>{});
}
