/*
 * Checks the planner that lays out a row of one to three panels on a screen. A plan is filled from
 * a standard layout or from the registered slots, then validated, and adjust() repacks and centres
 * a row that is not tightly packed. Constructing a plan also sets shared measures, such as the new
 * panel width and the screen used by checkOnScreen(), so each test builds its plan before relying
 * on them. Slots live in the PanInfo registry, while original and adjusted belong to the plan.
 */
#include "QvnShared/ArrangementRects.h"

#include "ModelTest.h"

#include <vector>

namespace qvnshared {
namespace {

using testing::ModelTest;
using Rects = std::vector<Rect>;

class ArrangementRectsTest : public ModelTest {};

TEST_F(ArrangementRectsTest, StandardLayouts) {
    struct Case {
        Rect screen;
        Rects one;
        Rects two;
        Rects three;
        Rect minimum;
        int newWidth;
    };
    // The expected numbers follow from fractions of the screen. At 1920 x 1080 one panel is 60%
    // wide (1152) and starts at (1920 - 1152) / 2 = 384; every height is 60% (648) and every top
    // 15% (162). Two panels are 30% wide (576) around a central gap of 22: 960 - 11 - 576 = 373
    // and 960 + 11 = 971. Three are 25% wide (480), the middle one at 720, its neighbours at 720 -
    // 22 - 480 = 218 and 720 + 480 + 22 = 1222. The minimum is 20% by 40%, and a new panel is 20%
    // wide.
    const Case cases[] = {
        {Rect(0, 0, 1920, 1080),
         {Rect(384, 162, 1152, 648)},
         {Rect(373, 162, 576, 648), Rect(971, 162, 576, 648)},
         {Rect(218, 162, 480, 648), Rect(720, 162, 480, 648), Rect(1222, 162, 480, 648)},
         Rect(0, 0, 384, 432),
         384},
        {Rect(0, 0, 1440, 900),
         {Rect(288, 135, 864, 540)},
         {Rect(277, 135, 432, 540), Rect(731, 135, 432, 540)},
         {Rect(158, 135, 360, 540), Rect(540, 135, 360, 540), Rect(922, 135, 360, 540)},
         Rect(0, 0, 288, 360),
         288},
        // Positions come from the width alone; the screen's origin is not added.
        {Rect(500, 300, 1000, 800),
         {Rect(200, 120, 600, 480)},
         {Rect(189, 120, 300, 480), Rect(511, 120, 300, 480)},
         {Rect(103, 120, 250, 480), Rect(375, 120, 250, 480), Rect(647, 120, 250, 480)},
         Rect(0, 0, 200, 320),
         200},
        // Odd sizes truncate toward zero.
        {Rect(0, 0, 1001, 701),
         {Rect(200, 105, 600, 420)},
         {Rect(189, 105, 300, 420), Rect(511, 105, 300, 420)},
         {Rect(103, 105, 250, 420), Rect(375, 105, 250, 420), Rect(647, 105, 250, 420)},
         Rect(0, 0, 200, 280),
         200},
    };
    for (const Case& c : cases) {
        ArrangementRects plan(c.screen);
        EXPECT_EQ(plan.standard1, c.one) << c.screen;
        EXPECT_EQ(plan.standard2, c.two) << c.screen;
        EXPECT_EQ(plan.standard3, c.three) << c.screen;
        EXPECT_EQ(PanInfo::getNewRectSize(), c.newWidth) << c.screen;
        EXPECT_EQ(PanInfo::getGapSize(), 22);
        // The minimum size decides validity: exactly the minimum passes, one less fails.
        plan.clear();
        // Starting one point inside the screen's origin keeps the panel on screen, so its size
        // alone decides the result.
        plan.append(Rect(c.screen.x + 1, c.screen.y + 1, c.minimum.width, c.minimum.height));
        EXPECT_TRUE(plan.validate(true)) << c.screen;
        plan.clear();
        plan.append(Rect(c.screen.x + 1, c.screen.y + 1, c.minimum.width - 1, c.minimum.height));
        EXPECT_FALSE(plan.validate(true)) << c.screen;
    }
}

TEST_F(ArrangementRectsTest, TheStartUpPlannerDescribesTheMainDisplay) {
    // The default simulated display is 1440 x 900.
    EXPECT_EQ(PanInfo::getNewRectSize(), 288);
    EXPECT_EQ(PanInfo::arrangementRects().standard1, Rects{Rect(288, 135, 864, 540)});
    // An empty screen also stands for the main display.
    desktop().setDisplays({{1, CGRect(0, 0, 1920, 1080), {}}});
    // The display was changed after start-up, so this plan shows that the size is read again at
    // construction.
    const ArrangementRects plan{Rect()};
    EXPECT_EQ(plan.standard1, Rects{Rect(384, 162, 1152, 648)});
}

TEST_F(ArrangementRectsTest, FillTakesRegisteredSlotsInOrder) {
    ArrangementRects plan(Rect(0, 0, 1920, 1080));
    makeArrangement({Rect(10, 0, 500, 600), Rect(532, 0, 500, 600), Rect(1054, 0, 500, 600)});
    // Leaves a hole in the numbering; fill() has to pass it and still reach slot 3.
    PanInfo::eraseContainerEntry(slot(2));
    plan.fill();
    EXPECT_EQ(plan.original, (Rects{Rect(10, 0, 500, 600), Rect(1054, 0, 500, 600)}));
    EXPECT_EQ(plan.getAdjusted(), plan.original);

    plan.fill3();
    EXPECT_EQ(plan.original, plan.standard3);
    plan.fill1();
    EXPECT_EQ(plan.getAdjusted(), plan.standard1);
}

TEST_F(ArrangementRectsTest, AddRegistersTheNextSlotOneGapRightOfTheLast) {
    ArrangementRects plan(Rect(0, 0, 1920, 1080));
    plan.add();
    // With no panel to the left, the row starts at 0 + 22. The width is 20% of 1920 and the height
    // the standard 648.
    EXPECT_EQ(plan.original, Rects{Rect(22, 0, 384, 648)});
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), Rect(22, 0, 384, 648));
    EXPECT_TRUE(PanInfo::isVisible(slot(1)));
    // add() registers the slot but leaves the count alone; raising it is up to the caller.
    EXPECT_EQ(PanInfo::getArrangementCount(), 0);

    makeArrangement({Rect(373, 162, 576, 648), Rect(971, 162, 576, 648)});
    plan.fill();
    plan.add();
    // The last panel ends at 971 + 576 = 1547, and the gap of 22 gives 1569. The top edge of 162
    // is carried over from that panel.
    EXPECT_EQ(plan.original.back(), Rect(1569, 162, 384, 648));
    EXPECT_EQ(PanInfo::getWindowRect(slot(3)), Rect(1569, 162, 384, 648));
    EXPECT_EQ(PanInfo::getArrangementCount(), 2);
}

TEST_F(ArrangementRectsTest, CheckOnScreenNeedsTheFarEdgesStrictlyInside) {
    // checkOnScreen() takes no screen argument; it uses the one this constructor has just
    // described.
    ArrangementRects plan(Rect(0, 0, 1920, 1080));
    EXPECT_TRUE(checkOnScreen(Rect(0, 0, 1919, 1079)));
    EXPECT_FALSE(checkOnScreen(Rect(0, 0, 1920, 1079)));
    EXPECT_FALSE(checkOnScreen(Rect(0, 0, 1919, 1080)));
    EXPECT_FALSE(checkOnScreen(Rect(-1, 0, 10, 10)));
    EXPECT_FALSE(checkOnScreen(Rect(0, -1, 10, 10)));
    // No overflow at the far end of the range.
    EXPECT_FALSE(checkOnScreen(Rect(INT32_MAX, 0, INT32_MAX, 10)));
}

TEST_F(ArrangementRectsTest, ValidateCopiesThePlanAndChecksThePacking) {
    ArrangementRects plan(Rect(0, 0, 1920, 1080));
    plan.clear();
    // Fails twice over: the panel is below the 384 x 432 minimum, and the next one starts 490
    // points after its right edge, not 22.
    plan.append(Rect(0, 0, 10, 10));
    plan.append(Rect(500, 100, 500, 500));
    // Emptied so that the comparison below can only pass if validate() makes the copy itself.
    plan.adjusted.clear();
    EXPECT_FALSE(plan.validate(true));
    // The copy is made whatever the checks find.
    EXPECT_EQ(plan.getAdjusted(), plan.original);

    plan.clear();
    // An empty row has nothing to break a rule and counts as valid.
    EXPECT_TRUE(plan.validate(true));

    plan.fill2();
    EXPECT_TRUE(plan.validate(true));
    // Vertical positions and heights are not compared.
    plan.clear();
    plan.append(Rect(100, 100, 500, 500));
    // 100 + 500 + 22 = 622 is the only left edge that passes here; 623 in the next plan is one
    // point off and fails.
    plan.append(Rect(622, 200, 500, 600));
    EXPECT_TRUE(plan.validate(true));
    plan.clear();
    plan.append(Rect(100, 100, 500, 500));
    plan.append(Rect(623, 100, 500, 500));
    EXPECT_FALSE(plan.validate(true));
}

TEST_F(ArrangementRectsTest, AdjustRepacksAndCentres) {
    ArrangementRects plan(Rect(0, 0, 1920, 1080));
    plan.clear();
    plan.append(Rect(10, 100, 500, 500));
    plan.append(Rect(600, 100, 500, 500));
    EXPECT_FALSE(plan.validate(true));
    EXPECT_TRUE(plan.adjust());
    // The packed row is 500 + 22 + 500 = 1022 wide, so it starts at (1920 - 1022) / 2 = 449 and
    // the second panel at 449 + 522 = 971. Tops and sizes stay as planned.
    EXPECT_EQ(plan.getAdjusted(), (Rects{Rect(449, 100, 500, 500), Rect(971, 100, 500, 500)}));
    // The planned row is left as it was.
    EXPECT_EQ(plan.original.front(), Rect(10, 100, 500, 500));

    // A packed row that overflows the right edge is neither repacked nor shifted.
    plan.clear();
    // The gap is already exact, but the row ends at 1522 + 500 = 2022, beyond 1920.
    plan.append(Rect(1000, 100, 500, 500));
    plan.append(Rect(1522, 100, 500, 500));
    EXPECT_FALSE(plan.validate(true));
    EXPECT_FALSE(plan.adjust());
    EXPECT_EQ(plan.getAdjusted(), (Rects{Rect(1000, 100, 500, 500), Rect(1522, 100, 500, 500)}));

    // A single panel is centred.
    plan.clear();
    plan.append(Rect(0, 100, 501, 500));
    EXPECT_TRUE(plan.adjust());
    // (1920 - 501) / 2 is 709.5, truncated to 709.
    EXPECT_EQ(plan.getAdjusted(), Rects{Rect(709, 100, 501, 500)});

    plan.clear();
    EXPECT_TRUE(plan.adjust());
}

TEST_F(ArrangementRectsTest, AZeroScreenGivesListsThatFailValidation) {
    ArrangementRects plan(Rect(0, 0, 0, 0));
    // Zero stands for the main display; describe an empty screen explicitly.
    plan.display(Rect(0, 0, 0, 0));
    // The strict edge test cannot hold on a screen of width 0, so even the standard layout is
    // refused.
    plan.fill1();
    EXPECT_FALSE(plan.validate(true));
    EXPECT_FALSE(plan.adjust());
    // With no size for a new panel, add() plans nothing.
    plan.clear();
    plan.add();
    EXPECT_TRUE(plan.original.empty());
    EXPECT_FALSE(PanInfo::doesExist(slot(1)));
}

TEST_F(ArrangementRectsTest, AHugeArrangementCountVisitsOnlyRegisteredSlots) {
    ArrangementRects plan(Rect(0, 0, 1920, 1080));
    makeArrangement({Rect(10, 0, 500, 600), Rect(532, 0, 500, 600)});
    // A loop counting up to this value would take over two billion steps, so fill() and
    // calcTrackingAreas() must depend on the registered slots instead.
    PanInfo::setArrangementCount(INT32_MAX);
    plan.fill();
    EXPECT_EQ(plan.original, (Rects{Rect(10, 0, 500, 600), Rect(532, 0, 500, 600)}));
    PanInfo panel = PanInfo::getPanInfo(slot(2));
    panel.calcTrackingAreas();
    // The area comes from slot 2 alone: 50 points more on the left, top and right turn x 532 into
    // 482 and width 500 into 600. The height of 712 reaches 62 points below the panel. The result
    // is read through a static call, although it was computed on a copy of the panel.
    EXPECT_EQ(PanInfo::getArrangementCGRect(), CGRect(482, -50, 600, 712));
}

} // namespace
} // namespace qvnshared
