#include "platform/Geometry.h"

#include "platform/LogFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace platform {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

CGRect CGRect::null() {
    return {kInfinity, kInfinity, 0.0, 0.0};
}

bool CGRect::isNull() const {
    return std::isinf(origin.x) || std::isinf(origin.y);
}

bool CGRect::isEmpty() const {
    return isNull() || size.width == 0.0 || size.height == 0.0;
}

double CGRect::minX() const {
    return std::min(origin.x, origin.x + size.width);
}

double CGRect::midX() const {
    return minX() + width() / 2.0;
}

double CGRect::maxX() const {
    return std::max(origin.x, origin.x + size.width);
}

double CGRect::minY() const {
    return std::min(origin.y, origin.y + size.height);
}

double CGRect::midY() const {
    return minY() + height() / 2.0;
}

double CGRect::maxY() const {
    return std::max(origin.y, origin.y + size.height);
}

double CGRect::width() const {
    return isNull() ? 0.0 : std::fabs(size.width);
}

double CGRect::height() const {
    return isNull() ? 0.0 : std::fabs(size.height);
}

CGRect CGRect::standardized() const {
    if (isNull()) {
        return null();
    }
    return {minX(), minY(), width(), height()};
}

CGRect CGRect::integral() const {
    if (isNull()) {
        return null();
    }
    const double left = std::floor(minX());
    const double top = std::floor(minY());
    return {left, top, std::ceil(maxX()) - left, std::ceil(maxY()) - top};
}

CGRect CGRect::intersection(const CGRect& other) const {
    if (isNull() || other.isNull()) {
        return null();
    }
    const double left = std::max(minX(), other.minX());
    const double right = std::min(maxX(), other.maxX());
    const double top = std::max(minY(), other.minY());
    const double bottom = std::min(maxY(), other.maxY());
    // Touching edges give a zero extent; callers treat that as "no overlap", so it is null here
    // rather than a degenerate rectangle that would still pass an isNull() check.
    if (right <= left || bottom <= top) {
        return null();
    }
    return {left, top, right - left, bottom - top};
}

bool CGRect::intersects(const CGRect& other) const {
    return !intersection(other).isNull();
}

bool CGRect::contains(const CGPoint& point) const {
    if (isNull()) {
        return false;
    }
    return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
}

bool CGRect::contains(const CGRect& other) const {
    if (other.isNull()) {
        return true;
    }
    if (isNull()) {
        return false;
    }
    // Comparing edges rather than building the union avoids a width recomputed as
    // maxX - minX differing from the stored one in the last bit.
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() &&
           other.maxY() <= maxY();
}

CGRect CGRect::insetBy(double dx, double dy) const {
    if (isNull()) {
        return null();
    }
    const double newWidth = width() - 2.0 * dx;
    const double newHeight = height() - 2.0 * dy;
    if (newWidth < 0.0 || newHeight < 0.0) {
        return null();
    }
    return {minX() + dx, minY() + dy, newWidth, newHeight};
}

CGRect CGRect::offsetBy(double dx, double dy) const {
    if (isNull()) {
        return null();
    }
    return {minX() + dx, minY() + dy, width(), height()};
}

CGRect CGRect::unionWith(const CGRect& other) const {
    if (isNull()) {
        return other.standardized();
    }
    if (other.isNull()) {
        return standardized();
    }
    const double left = std::min(minX(), other.minX());
    const double top = std::min(minY(), other.minY());
    return {left, top, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - top};
}

CGRect CGRect::yFlipped(double mainScreenHeight) const {
    if (isNull()) {
        return null();
    }
    return {minX(), mainScreenHeight - maxY(), width(), height()};
}

bool CGRect::equalTo(const CGRect& other) const {
    if (isNull() || other.isNull()) {
        return isNull() && other.isNull();
    }
    return minX() == other.minX() && minY() == other.minY() && width() == other.width() &&
           height() == other.height();
}

CGPoint flippedY(CGPoint point, double height) {
    return {point.x, height - point.y};
}

std::ostream& operator<<(std::ostream& os, const CGPoint& point) {
    return os << formatPoint(point);
}

std::ostream& operator<<(std::ostream& os, const CGSize& size) {
    return os << formatSize(size);
}

std::ostream& operator<<(std::ostream& os, const CGRect& rect) {
    return os << formatRect(rect);
}

} // namespace platform
