#include "platform/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(GeometryTest, NullEmptyAndZeroAreDistinct) {
    const CGRect null = CGRect::null();
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.isEmpty());
    EXPECT_EQ(null.width(), 0.0);
    EXPECT_EQ(null.height(), 0.0);
    EXPECT_TRUE(std::isinf(null.minX()));

    const CGRect zero = CGRect::zero();
    EXPECT_FALSE(zero.isNull());
    EXPECT_TRUE(zero.isEmpty());
    EXPECT_NE(zero, null);

    EXPECT_TRUE(CGRect(5, 5, 0, 10).isEmpty());
    EXPECT_TRUE(CGRect(5, 5, 10, 0).isEmpty());
    EXPECT_FALSE(CGRect(5, 5, 10, 10).isEmpty());
    // A negative size describes a real area.
    EXPECT_FALSE(CGRect(5, 5, -10, -10).isEmpty());
}

TEST(GeometryTest, NegativeSizesReadAsStandardized) {
    const CGRect flipped(110, 70, -100, -40);
    EXPECT_EQ(flipped.minX(), 10.0);
    EXPECT_EQ(flipped.maxX(), 110.0);
    EXPECT_EQ(flipped.midX(), 60.0);
    EXPECT_EQ(flipped.minY(), 30.0);
    EXPECT_EQ(flipped.maxY(), 70.0);
    EXPECT_EQ(flipped.midY(), 50.0);
    EXPECT_EQ(flipped.width(), 100.0);
    EXPECT_EQ(flipped.height(), 40.0);

    const CGRect standard = flipped.standardized();
    EXPECT_EQ(standard.origin, CGPoint(10, 30));
    EXPECT_EQ(standard.size, CGSize(100, 40));
    EXPECT_EQ(flipped, CGRect(10, 30, 100, 40));
    EXPECT_TRUE(flipped.equalTo(CGRect(10, 30, 100, 40)));
    EXPECT_TRUE(CGRect::null().standardized().isNull());
}

TEST(GeometryTest, EqualityIsExactAndAllNullsAreEqual) {
    EXPECT_EQ(CGRect(1, 2, 3, 4), CGRect(1, 2, 3, 4));
    EXPECT_NE(CGRect(1, 2, 3, 4), CGRect(1, 2, 3, 4.000001));
    EXPECT_EQ(CGRect::null(), CGRect(kInf, 0, 5, 5));
    EXPECT_NE(CGRect::null(), CGRect::zero());
}

struct IntegralCase {
    CGRect input;
    CGRect expected;
};

class GeometryIntegralTest : public testing::TestWithParam<IntegralCase> {};

TEST_P(GeometryIntegralTest, RoundsMinimumEdgesDownAndMaximumEdgesUp) {
    EXPECT_EQ(GetParam().input.integral(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeometryIntegralTest,
    testing::Values(
        // The panel model relies on this one: origin rounds down, the far edges up.
        IntegralCase{{0.4, 0.6, 10.2, 10.2}, {0, 0, 11, 11}},
        IntegralCase{{100, 50, 400, 300}, {100, 50, 400, 300}},
        // Rounding the size alone would give width 1 and miss the part beyond 1.0.
        IntegralCase{{0.5, 0.5, 1, 1}, {0, 0, 2, 2}},
        // Negative coordinates round toward minus infinity, not toward zero.
        IntegralCase{{-0.5, -1.5, 1, 1}, {-1, -2, 2, 2}},
        IntegralCase{{-10.2, -3.7, 0.4, 0.2}, {-11, -4, 2, 1}},
        IntegralCase{{10.5, 20.5, -5, -5}, {5, 15, 6, 6}}, IntegralCase{{0, 0, 0, 0}, {0, 0, 0, 0}},
        IntegralCase{{1.5, 2.5, 0, 0}, {1, 2, 1, 1}}));

TEST(GeometryTest, IntegralKeepsNull) {
    EXPECT_TRUE(CGRect::null().integral().isNull());
}

struct IntersectionCase {
    const char* name;
    CGRect a;
    CGRect b;
    CGRect expected; // null when the rectangles share no area
};

class GeometryIntersectionTest : public testing::TestWithParam<IntersectionCase> {};

TEST_P(GeometryIntersectionTest, IsSymmetricAndAgreesWithIntersects) {
    const IntersectionCase& c = GetParam();
    EXPECT_EQ(c.a.intersection(c.b), c.expected);
    EXPECT_EQ(c.b.intersection(c.a), c.expected);
    EXPECT_EQ(c.a.intersects(c.b), !c.expected.isNull());
    EXPECT_EQ(c.b.intersects(c.a), !c.expected.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeometryIntersectionTest,
    testing::Values(
        IntersectionCase{"Overlapping", {0, 0, 100, 100}, {50, 25, 100, 100}, {50, 25, 50, 75}},
        IntersectionCase{"Nested", {0, 0, 100, 100}, {10, 10, 20, 20}, {10, 10, 20, 20}},
        IntersectionCase{"Identical", {3, 4, 5, 6}, {3, 4, 5, 6}, {3, 4, 5, 6}},
        IntersectionCase{
            "NegativeSize", {100, 100, -100, -100}, {50, 50, 100, 100}, {50, 50, 50, 50}},
        IntersectionCase{
            "TouchingVerticalEdge", {0, 0, 100, 100}, {100, 0, 100, 100}, CGRect::null()},
        IntersectionCase{
            "TouchingHorizontalEdge", {0, 0, 100, 100}, {0, 100, 100, 100}, CGRect::null()},
        IntersectionCase{"TouchingCorner", {0, 0, 100, 100}, {100, 100, 10, 10}, CGRect::null()},
        IntersectionCase{"Disjoint", {0, 0, 10, 10}, {20, 20, 10, 10}, CGRect::null()},
        IntersectionCase{
            "OverlapOnOneAxisOnly", {0, 0, 100, 10}, {50, 20, 100, 10}, CGRect::null()},
        IntersectionCase{"ZeroWidthInside", {0, 0, 100, 100}, {50, 10, 0, 10}, CGRect::null()},
        IntersectionCase{"ZeroRectInside", {-10, -10, 20, 20}, CGRect::zero(), CGRect::null()},
        IntersectionCase{"WithNull", {0, 0, 100, 100}, CGRect::null(), CGRect::null()}),
    [](const testing::TestParamInfo<IntersectionCase>& info) { return info.param.name; });

struct PointCase {
    CGPoint point;
    bool inside;
};

class GeometryContainsPointTest : public testing::TestWithParam<PointCase> {};

TEST_P(GeometryContainsPointTest, MinimumEdgesBelongMaximumEdgesDoNot) {
    // Stored with a negative size to show the edges are those of the standardized rectangle.
    const CGRect rect(110, 70, -100, -50); // x 10..110, y 20..70
    EXPECT_EQ(rect.contains(GetParam().point), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeometryContainsPointTest,
                         testing::Values(PointCase{{10, 20}, true}, PointCase{{50, 40}, true},
                                         PointCase{{109.999, 69.999}, true},
                                         PointCase{{110, 40}, false}, PointCase{{50, 70}, false},
                                         PointCase{{110, 70}, false}, PointCase{{9.999, 40}, false},
                                         PointCase{{50, 19.999}, false}));

TEST(GeometryTest, AdjacentRectanglesNeverShareAPoint) {
    const CGRect left(0, 0, 100, 100);
    const CGRect right(100, 0, 100, 100);
    const CGPoint seam(100, 50);
    EXPECT_FALSE(left.contains(seam));
    EXPECT_TRUE(right.contains(seam));
}

TEST(GeometryTest, NullAndEmptyRectanglesContainNoPoint) {
    EXPECT_FALSE(CGRect::null().contains(CGPoint(0, 0)));
    EXPECT_FALSE(CGRect::zero().contains(CGPoint(0, 0)));
    EXPECT_FALSE(CGRect(0, 0, 0, 10).contains(CGPoint(0, 5)));
}

struct ContainsRectCase {
    const char* name;
    CGRect outer;
    CGRect inner;
    bool contained;
};

class GeometryContainsRectTest : public testing::TestWithParam<ContainsRectCase> {};

TEST_P(GeometryContainsRectTest, MatchesTheUnionRule) {
    const ContainsRectCase& c = GetParam();
    EXPECT_EQ(c.outer.contains(c.inner), c.contained);
    // The rule the edge tests stand for: the union adds nothing to the outer rectangle.
    EXPECT_EQ(c.outer.unionWith(c.inner) == c.outer, c.contained);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeometryContainsRectTest,
    testing::Values(ContainsRectCase{"Inside", {0, 0, 100, 100}, {10, 10, 20, 20}, true},
                    ContainsRectCase{"Itself", {0, 0, 100, 100}, {0, 0, 100, 100}, true},
                    // Unlike a point, a rectangle may reach the maximum edges.
                    ContainsRectCase{"FlushWithMaxEdges", {0, 0, 100, 100}, {50, 50, 50, 50}, true},
                    ContainsRectCase{"CrossingMaxEdge", {0, 0, 100, 100}, {50, 50, 51, 50}, false},
                    ContainsRectCase{"CrossingMinEdge", {0, 0, 100, 100}, {-1, 0, 10, 10}, false},
                    ContainsRectCase{
                        "NegativeSizeInside", {0, 0, 100, 100}, {30, 30, -20, -20}, true},
                    ContainsRectCase{"EmptyInside", {0, 0, 100, 100}, {100, 50, 0, 0}, true},
                    ContainsRectCase{"EmptyOutside", {0, 0, 100, 100}, {150, 50, 0, 0}, false},
                    ContainsRectCase{"NullInner", {0, 0, 100, 100}, CGRect::null(), true},
                    ContainsRectCase{"NullOuter", CGRect::null(), {0, 0, 1, 1}, false},
                    ContainsRectCase{"NullInNull", CGRect::null(), CGRect::null(), true}),
    [](const testing::TestParamInfo<ContainsRectCase>& info) { return info.param.name; });

TEST(GeometryTest, InsetMovesEveryEdge) {
    EXPECT_EQ(CGRect(0, 0, 100, 50).insetBy(8, 8), CGRect(8, 8, 84, 34));
    EXPECT_EQ(CGRect(100, 50, -100, -50).insetBy(10, 5), CGRect(10, 5, 80, 40));
    EXPECT_EQ(CGRect(0, 0, 100, 50).insetBy(-10, -5), CGRect(-10, -5, 120, 60));
    // Exactly used up is still a rectangle, just an empty one.
    const CGRect collapsed = CGRect(0, 0, 16, 100).insetBy(8, 8);
    EXPECT_FALSE(collapsed.isNull());
    EXPECT_EQ(collapsed, CGRect(8, 8, 0, 84));
}

TEST(GeometryTest, InsetBeyondTheSizeIsNull) {
    EXPECT_TRUE(CGRect(0, 0, 10, 100).insetBy(6, 0).isNull());
    EXPECT_TRUE(CGRect(0, 0, 100, 10).insetBy(0, 6).isNull());
    // With no main screen the visible frame is the zero rectangle; insetting it leaves no room.
    EXPECT_TRUE(CGRect::zero().insetBy(8, 8).isNull());
    EXPECT_TRUE(CGRect::null().insetBy(-8, -8).isNull());
}

TEST(GeometryTest, OffsetMovesTheStandardizedRectangle) {
    EXPECT_EQ(CGRect(10, 20, 30, 40).offsetBy(-200, 5), CGRect(-190, 25, 30, 40));
    EXPECT_EQ(CGRect(40, 60, -30, -40).offsetBy(1, 1), CGRect(11, 21, 30, 40));
    EXPECT_TRUE(CGRect::null().offsetBy(1, 1).isNull());
}

TEST(GeometryTest, UnionSpansBothAndIgnoresOnlyNull) {
    EXPECT_EQ(CGRect(100, 0, 50, 10).unionWith(CGRect(0, 0, 20, 10)), CGRect(0, 0, 150, 10));
    EXPECT_EQ(CGRect(0, 0, 10, 10).unionWith(CGRect(20, 30, -5, -5)), CGRect(0, 0, 20, 30));

    const CGRect rect(5, 5, 1, 1);
    EXPECT_EQ(CGRect::null().unionWith(rect), rect);
    EXPECT_EQ(rect.unionWith(CGRect::null()), rect);
    EXPECT_TRUE(CGRect::null().unionWith(CGRect::null()).isNull());
    // An empty rectangle is still a place, so it stretches the union.
    EXPECT_EQ(CGRect::zero().unionWith(rect), CGRect(0, 0, 6, 6));
}

TEST(GeometryTest, UnionAccumulatesFromNull) {
    CGRect all = CGRect::null();
    for (const CGRect& panel : {CGRect(10, 10, 100, 100), CGRect(200, 10, 100, 300)}) {
        all = all.unionWith(panel);
    }
    EXPECT_EQ(all, CGRect(10, 10, 290, 300));
}

struct FlipCase {
    double screenHeight;
    CGRect topLeft;
    CGRect bottomLeft;
};

class GeometryFlipTest : public testing::TestWithParam<FlipCase> {};

TEST_P(GeometryFlipTest, ConvertsBothWays) {
    const FlipCase& c = GetParam();
    EXPECT_EQ(c.topLeft.yFlipped(c.screenHeight), c.bottomLeft);
    EXPECT_EQ(c.bottomLeft.yFlipped(c.screenHeight), c.topLeft);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeometryFlipTest,
                         testing::Values(FlipCase{1080, {100, 50, 400, 300}, {100, 730, 400, 300}},
                                         FlipCase{1080, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
                                         FlipCase{1080, {0, 1070, 10, 10}, {0, 0, 10, 10}},
                                         // Off the top of the main screen (another display).
                                         FlipCase{1080, {-50, -200, 40, 100}, {-50, 1180, 40, 100}},
                                         FlipCase{900.5, {1.5, 2.5, 3, 4}, {1.5, 894, 3, 4}},
                                         // No main screen: height 0.
                                         FlipCase{0, {100, 50, 400, 300}, {100, -350, 400, 300}}));

TEST(GeometryTest, FlipKeepsXAndSizeOfAStoredNegativeSize) {
    const CGRect flipped = CGRect(500, 350, -400, -300).yFlipped(1080);
    EXPECT_EQ(flipped.origin, CGPoint(100, 730));
    EXPECT_EQ(flipped.size, CGSize(400, 300));
    EXPECT_TRUE(CGRect::null().yFlipped(1080).isNull());
}

TEST(GeometryTest, FlippedPointAgreesWithTheRectangleFlip) {
    const double height = 1080;
    const CGRect topLeft(100, 50, 400, 300);
    const CGPoint insideTopLeft(150, 60);
    const CGPoint insideBottomLeft = platform::flippedY(insideTopLeft, height);
    EXPECT_EQ(insideBottomLeft, CGPoint(150, 1020));
    EXPECT_TRUE(topLeft.yFlipped(height).contains(insideBottomLeft));
    EXPECT_EQ(platform::flippedY(insideBottomLeft, height), insideTopLeft);
}

} // namespace
