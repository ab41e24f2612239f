#include "QvnShared/Rect.h"

#include "QvnShared/IntegerArithmetic.h"
#include "platform/NumericConversion.h"

#include <algorithm>
#include <ostream>

namespace qvnshared {

using detail::saturate32;
using detail::wrapAdd;
using detail::wrapSub;

Rect::Rect(int x, int y, int width, int height)
    : x(x)
    , y(y)
    , width(width)
    , height(height) {}

Rect::Rect(const CGRect& rect) {
    const CGRect integral = rect.integral();
    x = platform::saturatingInt32(integral.origin.x);
    y = platform::saturatingInt32(integral.origin.y);
    width = platform::saturatingInt32(integral.size.width);
    height = platform::saturatingInt32(integral.size.height);
}

Rect::operator CGRect() const {
    return {static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
            static_cast<double>(height)};
}

void Rect::setZeroRect() {
    *this = Rect();
}

void Rect::setPosition(int newX, int newY) {
    x = newX;
    y = newY;
}

void Rect::setSize(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
}

bool Rect::isEmptyRect() const {
    return width == 0 && height == 0;
}

int32_t Rect::x2() const {
    return wrapAdd(x, width);
}

int32_t Rect::y2() const {
    return wrapAdd(y, height);
}

void Rect::calcUnion(const Rect& other) {
    if (isEmptyRect()) {
        *this = other;
        return;
    }
    if (other.isEmptyRect()) {
        return;
    }
    const int32_t left = std::min(x, other.x);
    const int32_t top = std::min(y, other.y);
    const int32_t right = std::max(x2(), other.x2());
    const int32_t bottom = std::max(y2(), other.y2());
    *this = Rect(left, top, wrapSub(right, left), wrapSub(bottom, top));
}

void Rect::clampForResize(const Bounds& bounds, int minWidth, int minHeight, bool resizingLeft,
                          bool resizingRight, bool resizingTop, bool resizingBottom) {
    // Wide intermediates: the bounds and sizes come from screens and drags and may be extreme.
    if (resizingBottom) {
        const int64_t limit = int64_t{bounds.maxY} - y;
        height = saturate32(std::max<int64_t>(std::min<int64_t>(height, limit), minHeight));
    }
    if (resizingTop) {
        const int64_t bottom = int64_t{y} + height;
        const int64_t top =
            std::max<int64_t>(std::min<int64_t>(y, bottom - minHeight), bounds.minY);
        int64_t newHeight = bottom - top;
        int64_t newTop = top;
        if (newTop + newHeight > bounds.maxY) {
            newTop = int64_t{bounds.maxY} - newHeight;
        }
        y = saturate32(newTop);
        height = saturate32(newHeight);
    }
    // The horizontal edges mirror the vertical ones.
    if (resizingRight) {
        const int64_t limit = int64_t{bounds.maxX} - x;
        width = saturate32(std::max<int64_t>(std::min<int64_t>(width, limit), minWidth));
    }
    if (resizingLeft) {
        const int64_t right = int64_t{x} + width;
        const int64_t left = std::max<int64_t>(std::min<int64_t>(x, right - minWidth), bounds.minX);
        int64_t newWidth = right - left;
        int64_t newLeft = left;
        if (newLeft + newWidth > bounds.maxX) {
            newLeft = int64_t{bounds.maxX} - newWidth;
        }
        x = saturate32(newLeft);
        width = saturate32(newWidth);
    }
}

std::ostream& operator<<(std::ostream& os, const Rect& rect) {
    return os << "(" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height
              << ")";
}

} // namespace qvnshared
