// Points, sizes and rectangles with the value semantics the desktop code was written against:
// a distinguished null rectangle, negative sizes that read as their standardized form, half-open
// point containment and edge-touching rectangles that do not intersect. Every rectangle operation
// that answers a rectangle answers it standardized (non-negative width and height).
#pragma once

#include <iosfwd>

namespace platform {

struct CGPoint {
    double x = 0.0;
    double y = 0.0;

    constexpr CGPoint() = default;
    constexpr CGPoint(double x, double y)
        : x(x)
        , y(y) {}

    static constexpr CGPoint zero() { return {}; }

    friend constexpr bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    double width = 0.0;
    double height = 0.0;

    constexpr CGSize() = default;
    constexpr CGSize(double width, double height)
        : width(width)
        , height(height) {}

    static constexpr CGSize zero() { return {}; }

    friend constexpr bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;

    constexpr CGRect() = default;
    constexpr CGRect(CGPoint origin, CGSize size)
        : origin(origin)
        , size(size) {}
    constexpr CGRect(double x, double y, double width, double height)
        : origin(x, y)
        , size(width, height) {}

    // The "no rectangle" value: what an intersection of disjoint rectangles answers and what a
    // union starts from. Its origin is infinite and its size zero.
    static CGRect null();
    static constexpr CGRect zero() { return {}; }

    // True for any rectangle whose origin has an infinite coordinate, not only for null() itself.
    bool isNull() const;
    // Null, or a standardized width or height of zero. A negative size is not empty.
    bool isEmpty() const;

    // Edges and extents of the standardized rectangle. For a null rectangle the edges are
    // infinite and the extents zero.
    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const;
    double height() const;

    // Same area with a non-negative width and height. Null stays null.
    CGRect standardized() const;

    // Smallest rectangle with integral edges that contains this one: the minimum edges are
    // rounded down and the maximum edges up, so (0.4, 0.6, 10.2, 10.2) becomes (0, 0, 11, 11).
    // Null stays null. An empty rectangle is treated like any other, so a zero-size rectangle at
    // (1.5, 2.5) grows to (1, 2, 1, 1), and one at integral coordinates is left as it is.
    CGRect integral() const;

    // Overlap of the two rectangles, or null when they share no area: rectangles that only touch
    // along an edge or at a corner, and empty rectangles, overlap nothing. Null with anything is
    // null.
    CGRect intersection(const CGRect& other) const;
    // Whether the rectangles share an area of positive width and height.
    bool intersects(const CGRect& other) const;

    // Half-open: a point on a minimum edge is inside, one on a maximum edge is not, so adjacent
    // rectangles never both contain a point. Null and empty rectangles contain no point.
    bool contains(const CGPoint& point) const;
    // True when the union of the two rectangles equals this one. So every rectangle, null
    // included, contains null; a null rectangle contains nothing else; an empty but non-null
    // rectangle is contained when it lies within this one's closed edges.
    bool contains(const CGRect& other) const;

    // Moves every edge inward by dx and dy (outward for negative values). Null when the result
    // would have a negative width or height, or when this rectangle is null; a result of exactly
    // zero width or height is kept.
    CGRect insetBy(double dx, double dy) const;
    // Null stays null.
    CGRect offsetBy(double dx, double dy) const;
    // Smallest rectangle that contains both. Null is the identity; empty but non-null rectangles
    // do take part, so a zero rectangle at the origin stretches the union to the origin.
    CGRect unionWith(const CGRect& other) const;

    // Converts between the top-left (y down) space of the desktop model and the bottom-left (y up)
    // space of window frames and mouse points: x, width and height are kept and y becomes
    // mainScreenHeight - maxY. Applying it twice with the same height gives the standardized
    // rectangle back. Null stays null.
    CGRect yFlipped(double mainScreenHeight) const;

    // Exact comparison of the standardized rectangles; all null rectangles are equal.
    bool equalTo(const CGRect& other) const;
    friend bool operator==(const CGRect& lhs, const CGRect& rhs) { return lhs.equalTo(rhs); }
};

// The point counterpart of CGRect::yFlipped: y becomes height - y.
CGPoint flippedY(CGPoint point, double height);

// Stream forms, the same texts as the log line helpers, so that test failures and debug output
// read like the logs.
std::ostream& operator<<(std::ostream& os, const CGPoint& point);
std::ostream& operator<<(std::ostream& os, const CGSize& size);
std::ostream& operator<<(std::ostream& os, const CGRect& rect);

} // namespace platform
