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

bool flippedContains(const qvnshared::Rect& rect, platform::CGPoint point, double height) {
    if (rect.width <= 0 || rect.height <= 0) {
        return false;
    }
    // Half-open in the flipped space: the flipped minimum edge is inside, the maximum is not,
    // so in model space the top edge is outside and the bottom edge inside.
    const double modelY = height - point.y;
    return point.x >= rect.x && point.x < double(rect.x) + rect.width && modelY > rect.y &&
           modelY <= double(rect.y) + rect.height;
}
