/*
 * Checks the identity every model record carries, the hash step that combines two numbers, and the
 * integer rectangle used for panel geometry. Unique ids come from one counter shared by
 * applications, windows and panels, and copying a record advances it too, so the StateInfo tests
 * need a fresh model and depend on the exact order of calls. The rectangle tests work on plain
 * values and use no fixture.
 */
#include "QvnShared/StateInfo.h"

#include "ModelTest.h"
#include "QvnShared/Rect.h"

#include <cstdint>
#include <limits>

namespace qvnshared {
namespace {

using testing::ModelTest;

class StateInfoTest : public ModelTest {};

TEST_F(StateInfoTest, SentinelsOfAFreshModelDrawTheFirstIds) {
    // Ids 1 to 3 show that all three sentinels exist before the first copy is made. If they were
    // created on demand, the copy of the first would draw 2 and the window sentinel would get 3.
    EXPECT_EQ(AppInfo::getAppInfo(0).uniqueID, 1u);
    EXPECT_EQ(WinInfo::getWinInfo(0).uniqueID, 2u);
    EXPECT_EQ(PanInfo::getPanInfo(0).uniqueID, 3u);
    // Each of the three copies drew an id of its own (4, 5, 6) before taking the sentinel's.
    EXPECT_EQ(StateInfo::nextUniqueID(), 7u);
    EXPECT_EQ(StateInfo::nextUniqueID(), 8u);
}

TEST_F(StateInfoTest, CopiesCarryTheSourceIdentityAndSkipTheIdTheyDrew) {
    const AppInfo original(0, "b", "n");
    const uint64_t drawn = original.uniqueID;
    // With an original that drew 10, the copy draws 11, then takes over 10, and the next id handed
    // out is 12.
    const AppInfo copy = original;
    EXPECT_EQ(copy.uniqueID, drawn);
    EXPECT_EQ(copy.key, original.key);
    // The copy drew drawn + 1, which is skipped.
    EXPECT_EQ(StateInfo::nextUniqueID(), drawn + 2);
}

TEST_F(StateInfoTest, ReregisteringAnErasedRecordGivesItANewUniqueId) {
    desktop().addApplication({77, "b", "n"});
    AppInfo(77, "b", "n");
    const uint64_t first = AppInfo::getAppInfo(77).uniqueID;
    // Reading a record twice gives the same id, although each returned copy draws one from the
    // counter.
    EXPECT_EQ(AppInfo::getAppInfo(77).uniqueID, first);
    AppInfo::eraseContainerEntry(77);
    AppInfo(77, "b", "n");
    // Compared by order and not by an exact number, because the copies fetched in between advance
    // the counter as well.
    EXPECT_GT(AppInfo::getAppInfo(77).uniqueID, first);
}

TEST_F(StateInfoTest, CombineHash) {
    struct Case {
        uint64_t seed;
        uint64_t value;
        uint64_t expected;
    };
    // The result is seed ^ (value + 0x9e3779b9 + (seed << 6) + (seed >> 2)). For seed 1 and value
    // 0 the sum is 0x9e3779b9 + 0x40 = 0x9e3779f9, and the xor with 1 gives 0x9e3779f8.
    const Case cases[] = {
        {0, 0, 0x9e3779b9ULL},
        {1, 0, 0x9e3779f8ULL},
        {0, 1, 0x9e3779baULL},
        // The constant is zero-extended and the sum wraps around in 64 bits.
        {0, UINT64_MAX, 0x9e3779b8ULL},
        // Seed shifted left by 6 and right by 2 both take part.
        {0x100, 0, 0x100ULL ^ (0x9e3779b9ULL + (0x100ULL << 6) + (0x100ULL >> 2))},
        {UINT64_MAX, 0, UINT64_MAX ^ (0x9e3779b9ULL + (UINT64_MAX << 6) + (UINT64_MAX >> 2))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StateInfo::combine_hash(c.seed, c.value), c.expected)
            << "seed " << c.seed << " value " << c.value;
    }
}

TEST(RectTest, FromCGRectIsIntegralThenTruncatedAndSaturates) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        CGRect input;
        Rect expected;
    };
    // Edges are rounded outwards before the size is taken: x from -0.5 to 0.5 becomes -1 to 1, so
    // the width is 2. A negative size is turned round first, so 10 with width -5 starts at 5. An
    // infinite width becomes 0, while the finite 1e12 saturates.
    const Case cases[] = {
        {CGRect(0.4, 0.6, 10.2, 10.2), Rect(0, 0, 11, 11)},
        {CGRect(-0.5, -1.5, 1.0, 1.0), Rect(-1, -2, 2, 2)},
        {CGRect(10, 20, -5, -5), Rect(5, 15, 5, 5)},
        {CGRect(100, 200, 400, 300), Rect(100, 200, 400, 300)},
        // What a misbehaving application may report: no crash, no undefined conversion.
        {CGRect(kNaN, kNaN, kNaN, kNaN), Rect(0, 0, 0, 0)},
        {CGRect(1e12, -1e12, 1e12, 1e12), Rect(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX)},
        {CGRect::null(), Rect(0, 0, 0, 0)},
        {CGRect(0, 0, kInf, 5), Rect(0, 0, 0, 5)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rect(c.input), c.expected) << c.input;
    }
}

TEST(RectTest, EmptinessEdgesAndConversion) {
    EXPECT_TRUE(Rect().isEmptyRect());
    EXPECT_TRUE(Rect(5, 5, 0, 0).isEmptyRect());
    // Empty means that width and height are both exactly 0; one zero side or a negative size does
    // not count.
    EXPECT_FALSE(Rect(0, 0, 0, 1).isEmptyRect());
    EXPECT_FALSE(Rect(0, 0, -1, -1).isEmptyRect());

    Rect r(10, 20, 30, 40);
    EXPECT_EQ(r.x2(), 40);
    EXPECT_EQ(r.y2(), 60);
    EXPECT_EQ(static_cast<CGRect>(r), CGRect(10, 20, 30, 40));
    EXPECT_EQ(r.toCGRect(), CGRect(10, 20, 30, 40));
    r.setPosition(1, 2);
    r.setSize(3, 4);
    EXPECT_EQ(r, Rect(1, 2, 3, 4));
    r.setZeroRect();
    EXPECT_EQ(r, Rect());
    // Edges wrap around instead of overflowing.
    EXPECT_EQ(Rect(INT32_MAX, 0, 1, 0).x2(), INT32_MIN);
}

TEST(RectTest, CalcUnion) {
    struct Case {
        Rect self;
        Rect other;
        Rect expected;
    };
    // In the last case the right edge is 620 + 500 = 1120 and the bottom 150 + 412 = 562, giving
    // 1070 by 462. Had the top been overwritten with 100 first, the bottom would come out as 512.
    const Case cases[] = {
        {Rect(100, 0, 50, 10), Rect(0, 0, 20, 10), Rect(0, 0, 150, 10)},
        {Rect(), Rect(5, 5, 1, 1), Rect(5, 5, 1, 1)},
        // An empty rectangle becomes the other one even when that is empty too.
        {Rect(9, 9, 0, 0), Rect(3, 4, 0, 0), Rect(3, 4, 0, 0)},
        {Rect(5, 5, 1, 1), Rect(100, 100, 0, 0), Rect(5, 5, 1, 1)},
        // Bounds come from both rectangles as they were before the call.
        {Rect(50, 150, 500, 412), Rect(620, 100, 500, 300), Rect(50, 100, 1070, 462)},
    };
    for (const Case& c : cases) {
        Rect r = c.self;
        r.calcUnion(c.other);
        EXPECT_EQ(r, c.expected) << c.self << " with " << c.other;
    }
}

TEST(RectTest, ClampForResize) {
    // The four numbers are edges, not a size: the lowest bottom is 900, so a top of 100 leaves a
    // height of 800.
    const Rect::Bounds bounds{0, 25, 1440, 900};
    struct Case {
        const char* name;
        Rect start;
        bool left, right, top, bottom;
        Rect expected;
    };
    // The edge opposite the dragged one stays put where it can. A top dragged to 350 with the
    // bottom at 450 moves up to 250 to keep the height of 200. A bottom at 950 is first cut to
    // 900, so the top ends at 700. With no edge dragged, even a rectangle out of bounds is left
    // alone.
    const Case cases[] = {
        {"bottom within bounds", Rect(100, 100, 400, 300), false, false, false, true,
         Rect(100, 100, 400, 300)},
        {"bottom past the limit", Rect(100, 100, 400, 900), false, false, false, true,
         Rect(100, 100, 400, 800)},
        {"bottom below minimum", Rect(100, 100, 400, 50), false, false, false, true,
         Rect(100, 100, 400, 200)},
        {"top keeps the bottom", Rect(100, 10, 400, 300), false, false, true, false,
         Rect(100, 25, 400, 285)},
        {"top at minimum height", Rect(100, 350, 400, 100), false, false, true, false,
         Rect(100, 250, 400, 200)},
        {"top pushed back inside", Rect(100, 800, 400, 150), false, false, true, false,
         Rect(100, 700, 400, 200)},
        {"right past the limit", Rect(1000, 100, 600, 300), false, true, false, false,
         Rect(1000, 100, 440, 300)},
        {"left keeps the right edge", Rect(-50, 100, 400, 300), true, false, false, false,
         Rect(0, 100, 350, 300)},
        {"nothing dragged", Rect(-50, -50, 5, 5), false, false, false, false, Rect(-50, -50, 5, 5)},
    };
    for (const Case& c : cases) {
        Rect r = c.start;
        r.clampForResize(bounds, 300, 200, c.left, c.right, c.top, c.bottom);
        EXPECT_EQ(r, c.expected) << c.name;
    }
}

} // namespace
} // namespace qvnshared
