#include "NativeDesktopLayer/DesktopControl/CGRectExtension.h"

#include "NativeDesktopLayer/DesktopControl/Screen.h"

#include <algorithm>

using platform::CGRect;

CGRect yFlipped(const CGRect& rect) {
    return rect.yFlipped(Screen::full().height());
}

CGRect clampOrigin(const CGRect& rect, const CGRect& to) {
    const double x = std::max(to.minX(), std::min(rect.origin.x, to.maxX() - rect.width()));
    const double y = std::max(to.minY(), std::min(rect.origin.y, to.maxY() - rect.height()));
    return CGRect(x, y, rect.size.width, rect.size.height);
}

bool overlaps(const CGRect& rect, const std::vector<CGRect>& any) {
    return std::any_of(any.begin(), any.end(),
                       [&rect](const CGRect& other) { return rect.intersects(other); });
}
