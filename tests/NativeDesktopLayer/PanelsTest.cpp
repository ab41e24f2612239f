#include "NativeDesktopLayer/DesktopControl/Panels.h"
#include "NativeDesktopLayer/DesktopControl/CGRectExtension.h"
#include "NativeDesktopLayer/DesktopControl/Screen.h"

#include "PlacementTest.h"

#include <limits>

namespace quorvane::placement {
namespace {

class PanelsTest : public PlacementTest {
protected:
    static void noMainScreen() { desktop().setMainDisplay(std::nullopt); }

    bool logged(const std::string& text) { return log().contains(text); }
};

TEST_F(PanelsTest, ScreenRectanglesFollowTheMainScreen) {
    EXPECT_EQ(Screen::full(), CGRect(0, 0, 1440, 900));
    EXPECT_EQ(Screen::visible(), CGRect(0, 0, 1440, 875));

    // Read afresh on every call.
    setScreen(CGRect(0, 0, 1512, 982), CGRect(0, 0, 1512, 950));
    EXPECT_EQ(Screen::full(), CGRect(0, 0, 1512, 982));
    EXPECT_EQ(Screen::visible(), CGRect(0, 0, 1512, 950));

    noMainScreen();
    EXPECT_EQ(Screen::full(), CGRect::zero());
    EXPECT_EQ(Screen::visible(), CGRect::zero());
}

TEST_F(PanelsTest, YFlipUsesTheMainScreenHeight) {
    const CGRect model(100, 50, 400, 300);
    EXPECT_EQ(yFlipped(model), CGRect(100, 550, 400, 300));
    EXPECT_EQ(yFlipped(yFlipped(model)), model);

    noMainScreen();
    EXPECT_EQ(yFlipped(model), CGRect(100, -350, 400, 300));
}

TEST_F(PanelsTest, ClampOrigin) {
    const CGRect bounds(8, 8, 1424, 859);
    struct Case {
        CGRect rect;
        CGRect expected;
    };
    const Case cases[] = {
        {{100, 100, 200, 150}, {100, 100, 200, 150}},   // inside: unchanged
        {{-50, -20, 200, 150}, {8, 8, 200, 150}},       // left of and below the bounds
        {{1400, 800, 200, 150}, {1232, 717, 200, 150}}, // past the far edges
        {{1300, 100, 2000, 150}, {8, 100, 2000, 150}},  // wider than the bounds: starts at minX
        {{100, 100, 200, 1000}, {100, 8, 200, 1000}},   // taller: starts at minY
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clampOrigin(c.rect, bounds), c.expected) << c.rect;
    }
}

TEST_F(PanelsTest, OverlapsAny) {
    const CGRect rect(0, 0, 100, 100);
    EXPECT_FALSE(overlaps(rect, {}));
    EXPECT_FALSE(overlaps(rect, {CGRect(100, 0, 50, 50), CGRect(0, 100, 50, 50)}))
        << "rectangles that only share an edge do not overlap";
    EXPECT_TRUE(overlaps(rect, {CGRect(500, 500, 10, 10), CGRect(99, 99, 10, 10)}));
}

TEST_F(PanelsTest, MinimumPanelSizes) {
    EXPECT_EQ(Panels::minWidth32(), 288);
    EXPECT_EQ(Panels::minHeight32(), 360);
    EXPECT_DOUBLE_EQ(Panels::minWidth(), 288.0);

    // Truncated toward zero: 302.4 and 392.8.
    setScreen(CGRect(0, 0, 1512, 982), CGRect(0, 0, 1512, 950));
    EXPECT_EQ(Panels::minWidth32(), 302);
    EXPECT_EQ(Panels::minHeight32(), 392);

    noMainScreen();
    EXPECT_EQ(Panels::minWidth32(), 0);
    EXPECT_EQ(Panels::minHeight32(), 0);
}

TEST_F(PanelsTest, UsableArea) {
    // Visible (0, 0, 1440, 875) less 8 is (8, 8, 1424, 859), flipped (8, 33, 1424, 859).
    EXPECT_EQ(Panels::usableRect(), CGRect(58, 83, 1324, 747));
    const auto bounds = Panels::usableBounds();
    EXPECT_EQ(bounds.minX, 58);
    EXPECT_EQ(bounds.minY, 83);
    EXPECT_EQ(bounds.maxX, 1382);
    EXPECT_EQ(bounds.maxY, 830);

    noMainScreen();
    EXPECT_EQ(Panels::usableRect(), CGRect::zero());
    const auto none = Panels::usableBounds();
    EXPECT_EQ(none.maxX, 0);
    EXPECT_EQ(none.maxY, 0);
}

TEST_F(PanelsTest, PointOutsideTheArrangement) {
    EXPECT_TRUE(Panels::isOutside(CGPoint(700, 450))) << "no arrangement at all";

    // Window (100, 100, 600, 400): superset (50, 50, 700, 512), flipped (50, 338, 700, 512).
    makeArrangement({Rect(100, 100, 600, 400)});
    EXPECT_FALSE(Panels::isOutside(CGPoint(50, 338)));
    EXPECT_FALSE(Panels::isOutside(CGPoint(400, 600)));
    EXPECT_TRUE(Panels::isOutside(CGPoint(750, 600))) << "on the right edge line";
    EXPECT_TRUE(Panels::isOutside(CGPoint(400, 337)));
}

TEST_F(PanelsTest, PointOutsideOnePanelsChrome) {
    makeArrangement({Rect(100, 100, 600, 400)});
    const uint64_t panel = slot(1);
    // The window spans y 400 ... 800 in the bottom-left space.
    struct Case {
        CGPoint point;
        bool outside;
        const char* where;
    };
    const Case cases[] = {
        {{400, 600}, true, "over the window"},
        {{400, 820}, false, "over the title bar"},
        {{400, 370}, false, "over the tray"},
        {{60, 600}, false, "over the left flyout"},
        {{100, 600}, false, "on the window's border, outside its inner area"},
        {{400, 860}, true, "above the superset area"},
        {{800, 600}, true, "right of the superset area"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Panels::isOutside(c.point, panel), c.outside) << c.where;
    }

    EXPECT_TRUE(Panels::isOutside(CGPoint(400, 820), 0));
    EXPECT_TRUE(Panels::isOutside(CGPoint(400, 820), slot(2))) << "unregistered panel";

    // A panel whose tracking areas were never computed has no chrome to be over.
    PanInfo(0, 0, 2, true, true, Rect(800, 100, 400, 400));
    EXPECT_TRUE(Panels::isOutside(CGPoint(1000, 820), slot(2)));
}

TEST_F(PanelsTest, FreeSpaceAvoidsASlotRegisteredBeyondTheCount) {
    PanInfo(0, 0, 1, true, true, Rect(200, 200, 600, 500));
    PanInfo::getPanInfo(PanInfo::panelIDFromArrangementID(1)).calcTrackingAreas();
    ASSERT_EQ(PanInfo::getArrangementCount(), 0);

    Panels::findAvailableSpace(CGSize(200, 150), CGPoint(300, 400));
    EXPECT_TRUE(logged("[Thumbnail] findAvailableSpace: size=(200.0, 150.0), "
                       "bounds=(8.0, 8.0, 1424.0, 859.0), occupiedCount=1"));
}

TEST_F(PanelsTest, FreeSpaceWithoutPanels) {
    // Bounds are the visible frame less 8: (8, 8, 1424, 859).
    EXPECT_EQ(Panels::findAvailableSpace(CGSize(200, 150), CGPoint(300, 400)),
              CGRect(300, 400, 200, 150));
    EXPECT_TRUE(logged("[Thumbnail] findAvailableSpace: size=(200.0, 150.0), "
                       "bounds=(8.0, 8.0, 1424.0, 859.0), occupiedCount=0"));
    EXPECT_TRUE(logged("[Thumbnail] findAvailableSpace: using preferred rect="
                       "(300.0, 400.0, 200.0, 150.0)"));

    EXPECT_EQ(Panels::findAvailableSpace(CGSize(200, 150), CGPoint(-100, 2)),
              CGRect(8, 8, 200, 150))
        << "a preferred origin left of and below the bounds is clamped";

    EXPECT_EQ(Panels::findAvailableSpace(CGSize(200, 150), std::nullopt), CGRect(18, 18, 200, 150));
    EXPECT_TRUE(logged("[Thumbnail] findAvailableSpace: found rect=(18.0, 18.0, 200.0, 150.0)"));

    // The window number to ignore changes nothing.
    EXPECT_EQ(Panels::findAvailableSpace(CGSize(200, 150), std::nullopt, 0x42u),
              CGRect(18, 18, 200, 150));
}

TEST_F(PanelsTest, FreeSpaceAvoidsPanels) {
    // Superset (10, 250, 1100, 612) in model space is (10, 38, 1100, 612) bottom-left: it
    // covers the lower left of the desktop up to x 1110.
    makeArrangement({Rect(60, 300, 1000, 500)});

    const auto found = Panels::findAvailableSpace(CGSize(200, 150), CGPoint(100, 100));
    EXPECT_TRUE(logged("[Thumbnail] findAvailableSpace: preferred rect=(100.0, 100.0, 200.0, "
                       "150.0) overlaps panels, scanning for alternative space"));
    // The bottom row is tried first, left to right: the first grid column clear of the
    // superset is x 1118.
    EXPECT_EQ(found, CGRect(1118, 18, 200, 150));

    // A preferred spot clear of the panel is taken as it is.
    EXPECT_EQ(Panels::findAvailableSpace(CGSize(200, 150), CGPoint(1200, 700)),
              CGRect(1200, 700, 200, 150));
}

TEST_F(PanelsTest, FreeSpaceRefusals) {
    // Wider than the bounds: refused before any clamping.
    EXPECT_EQ(Panels::findAvailableSpace(CGSize(1425, 100), CGPoint(8, 8)), std::nullopt);
    EXPECT_TRUE(logged("[Thumbnail] Requested size=(1425.0, 100.0) does not fit into visible "
                       "bounds=(8.0, 8.0, 1424.0, 859.0)"));

    // Exactly the bounds' size fits, but no scan position does; with the preferred spot
    // taken by a panel nothing is left.
    makeArrangement({Rect(500, 300, 400, 300)});
    EXPECT_EQ(Panels::findAvailableSpace(CGSize(1424, 859), CGPoint(8, 8)), std::nullopt);
    EXPECT_TRUE(logged("[Thumbnail] No available desktop space for thumbnail "
                       "size=(1424.0, 859.0); occupiedCount=1, "
                       "bounds=(8.0, 8.0, 1424.0, 859.0)"));
}

TEST_F(PanelsTest, FreeSpaceSkipsUnregisteredSlots) {
    makeArrangement({Rect(60, 300, 1000, 500)});
    PanInfo::setArrangementCount(3);
    EXPECT_EQ(Panels::findAvailableSpace(CGSize(200, 150), std::nullopt),
              CGRect(1118, 18, 200, 150));
    EXPECT_TRUE(logged("[Thumbnail] findAvailableSpace: size=(200.0, 150.0), "
                       "bounds=(8.0, 8.0, 1424.0, 859.0), occupiedCount=1"));
}

TEST_F(PanelsTest, FreeSpaceWithoutAMainScreen) {
    noMainScreen();
    // No room at all, and no endless scan for sizes that would pass the width test.
    for (const CGSize size : {CGSize(200, 150), CGSize(0, 0), CGSize(-5, -5)}) {
        EXPECT_EQ(Panels::findAvailableSpace(size, CGPoint(10, 10)), std::nullopt) << size;
        EXPECT_EQ(Panels::findAvailableSpace(size, std::nullopt), std::nullopt) << size;
    }
}

TEST_F(PanelsTest, FreeSpaceRejectsSizesThatAreNotNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const CGSize size : {CGSize(nan, 100), CGSize(100, nan), CGSize(inf, 100)}) {
        EXPECT_EQ(Panels::findAvailableSpace(size, CGPoint(10, 10)), std::nullopt) << size;
    }
    // A preferred origin that is not a number is passed over for the scan.
    EXPECT_EQ(Panels::findAvailableSpace(CGSize(200, 150), CGPoint(nan, 10)),
              CGRect(18, 18, 200, 150));
}

} // namespace
} // namespace quorvane::placement
