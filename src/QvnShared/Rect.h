// The model's integer rectangle, top-left based like the window list and Accessibility.
#pragma once

#include "platform/Geometry.h"

#include <cstdint>
#include <iosfwd>

namespace qvnshared {

using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;

class Rect {
public:
    // Limits for clampForResize, in the same top-left coordinates.
    struct Bounds {
        int32_t minX = 0;
        int32_t minY = 0;
        int32_t maxX = 0;
        int32_t maxY = 0;
    };

    Rect() = default;
    Rect(int x, int y, int width, int height);
    // Made integral first, then each component truncated; values outside the int32 range (or
    // NaN, from a misbehaving application) saturate instead of being undefined.
    explicit Rect(const CGRect& rect);
    Rect(const Rect& other) = default;
    Rect& operator=(const Rect& other) = default;

    operator CGRect() const;
    CGRect toCGRect() const { return static_cast<CGRect>(*this); }

    void setZeroRect();
    void setPosition(int x, int y);
    void setSize(int width, int height);

    // Width and height both 0; a negative size is not empty.
    bool isEmptyRect() const;
    int32_t x2() const;
    int32_t y2() const;

    // An empty rectangle becomes the other one; an empty other leaves this one; otherwise the
    // bounding box of both.
    void calcUnion(const Rect& other);

    // Keeps a rectangle being resized within `bounds` and at least the minimum size, moving only
    // the edges being dragged.
    void clampForResize(const Bounds& bounds, int minWidth, int minHeight, bool resizingLeft,
                        bool resizingRight, bool resizingTop, bool resizingBottom);

    friend bool operator==(const Rect&, const Rect&) = default;

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

std::ostream& operator<<(std::ostream& os, const Rect& rect);

} // namespace qvnshared
