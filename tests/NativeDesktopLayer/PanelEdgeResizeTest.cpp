#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "qvncore/SystemSound.h"

#include "MouseTest.h"

#include <QWidget>

#include <gmock/gmock.h>

namespace quorvane::mouse {
namespace {

// The standard two-panel row of a 1440 x 900 screen: 22 points apart. The usable area is
// x 58 ... 1382, y 83 ... 830; the minimum panel is 288 x 360.
const Rect kLeft(277, 135, 432, 540);
const Rect kRight(731, 135, 432, 540);
const int kFitted = qvncore::toInt(qvncore::SystemSound::windowFitted);

class PanelEdgeResizeTest : public MouseTest {
protected:
    void SetUp() override {
        MouseTest::SetUp();
        startApp(kApp, "com.example.editor");
    }

    uint32_t windowIn(uint64_t panel) {
        const uint32_t window = trackWindow(kApp, CGRect(20, 30, 300, 200));
        PanInfo::addWindowID(panel, window);
        return window;
    }

    // Presses on a zone, drags by (dx, dy) in pointer space and releases.
    void dragZone(uint64_t panel, TrackingAreas zone, double dx, double dy) {
        const CGPoint start = middleOf(panel, zone);
        ASSERT_FALSE(input().pressLeft(start)) << "the press is taken";
        ASSERT_FALSE(input().dragLeft(CGPoint(start.x + dx, start.y + dy)));
        ASSERT_FALSE(input().releaseLeft(CGPoint(start.x + dx, start.y + dy)));
    }

    static constexpr int32_t kApp = 4400;
};

TEST_F(PanelEdgeResizeTest, RightEdgeDragMovesTheSharedEdgeAndFitsBothPanels) {
    makeArrangement({kLeft, kRight});
    const uint32_t left = windowIn(slot(1));
    const uint32_t right = windowIn(slot(2));
    const CGPoint start = middleOf(slot(1), TrackingAreas::rightEdge);

    plantOverlapMarker();
    ASSERT_FALSE(input().pressLeft(start));
    EXPECT_TRUE(overlapMarkersHidden()) << "at the press";
    EXPECT_TRUE(monitor().isResizeDragActive());
    EXPECT_EQ(monitor().neighborPanelID, slot(2));
    EXPECT_EQ(input().activationRequests, 1) << "the program comes forward for the drag";
    input().dragLeft(CGPoint(start.x + 50.7, start.y + 3));
    plantOverlapMarker();
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), Rect(277, 135, 482, 540)) << "live, truncated";
    EXPECT_EQ(PanInfo::getWindowRect(slot(2)), Rect(781, 135, 382, 540)) << "keeps its right edge";
    EXPECT_EQ(liveFrame(left), CGRect(20, 30, 300, 200)) << "windows wait for the release";

    input().releaseLeft(CGPoint(start.x + 50, start.y));
    EXPECT_FALSE(monitor().isResizeDragActive());
    EXPECT_EQ(liveFrame(left), CGRect(277, 135, 482, 540));
    EXPECT_EQ(liveFrame(right), CGRect(781, 135, 382, 540));
    EXPECT_EQ(soundsPlayed(kFitted), 1);
    EXPECT_GE(background().count("requestFullRedraw(true)"), 1);
    EXPECT_TRUE(input().delivered.empty()) << "nothing of the drag reached the desktop";
    EXPECT_TRUE(overlapMarkersHidden()) << "at the release";
}

TEST_F(PanelEdgeResizeTest, LimitsAndNeighbours) {
    struct Case {
        const char* name;
        std::vector<Rect> row;
        int panel;
        TrackingAreas zone;
        double dx, dy; // pointer space: y up
        std::vector<Rect> expected;
    };
    const std::vector<Case> cases = {
        {"the neighbour stops at its minimum width and so does the dragged panel",
         {kLeft, kRight},
         1,
         TrackingAreas::rightEdge,
         200,
         0,
         {Rect(277, 135, 576, 540), Rect(875, 135, 288, 540)}},
        {"a left edge drag narrows the left neighbour, keeping the gap",
         {kLeft, kRight},
         2,
         TrackingAreas::leftEdge,
         -40,
         0,
         {Rect(277, 135, 392, 540), Rect(691, 135, 472, 540)}},
        {"a panel stops at its own minimum width, its right edge in place",
         {kLeft, kRight},
         1,
         TrackingAreas::leftEdge,
         300,
         0,
         {Rect(421, 135, 288, 540), kRight}},
        {"beyond the usable area's left border the right edge stays",
         {kLeft, kRight},
         1,
         TrackingAreas::leftEdge,
         -300,
         0,
         {Rect(58, 135, 651, 540), kRight}},
        {"the bottom edge stops at the usable area's bottom",
         {kLeft, kRight},
         1,
         TrackingAreas::bottomEdge,
         0,
         -400,
         {Rect(277, 135, 432, 695), kRight}},
        {"the top edge keeps the minimum height",
         {kLeft, kRight},
         1,
         TrackingAreas::topEdge,
         0,
         -400,
         {Rect(277, 315, 432, 360), kRight}},
        {"a corner moves both of its sides",
         {kLeft, kRight},
         2,
         TrackingAreas::bottomRightCorner,
         30,
         -20,
         {kLeft, Rect(731, 135, 462, 560)}},
        {"a step whose neighbour cannot be valid keeps only its vertical part",
         {kLeft, Rect(900, 135, 600, 540)},
         1,
         TrackingAreas::bottomRightCorner,
         10,
         -20,
         {Rect(277, 135, 432, 560), Rect(900, 135, 600, 540)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeArrangement(c.row);
        dragZone(slot(c.panel), c.zone, c.dx, c.dy);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(PanInfo::getWindowRect(slot(i + 1)), c.expected[i]) << "slot " << i + 1;
        }
    }
}

TEST_F(PanelEdgeResizeTest, TopsSnapToTopsWithinNinePoints) {
    struct Case {
        const char* name;
        double raise; // how far the top edge of slot 2 is dragged up
        int32_t expectedTop;
    };
    // Slot 2's top starts at 200; slot 1's top is 135 and slot 3's 145.
    for (const Case& c :
         {Case{"9 points from slot 3 and 19 from slot 1", 46, 145},
          Case{"5 points from both: the lower slot", 60, 135},
          Case{"10 points away: no snap", 75, 125}, Case{"exactly on a top", 65, 135}}) {
        SCOPED_TRACE(c.name);
        makeArrangement(
            {Rect(100, 135, 300, 540), Rect(422, 200, 300, 475), Rect(744, 145, 300, 530)});
        dragZone(slot(2), TrackingAreas::topEdge, 0, c.raise);
        EXPECT_EQ(PanInfo::getWindowRect(slot(2)).y, c.expectedTop);
        EXPECT_EQ(PanInfo::getWindowRect(slot(2)).y + PanInfo::getWindowRect(slot(2)).height, 675)
            << "the bottom stays";
    }
}

TEST_F(PanelEdgeResizeTest, HitZonesReachOutwardAndCornersComeFirst) {
    makeArrangement({kLeft, kRight});
    struct Case {
        const char* name;
        CGPoint point;
        std::optional<PanelResizeMonitor::HitZone> expected;
    };
    const std::vector<Case> cases = {
        {"10 points left of the left strip", at(257.5, 400),
         PanelResizeMonitor::HitZone{slot(1), TrackingAreas::leftEdge}},
        {"11 points left of it", at(255.5, 400), std::nullopt},
        {"10 points into the window below the top strip", at(500, 144.5),
         PanelResizeMonitor::HitZone{slot(1), TrackingAreas::topEdge}},
        {"a corner where an edge strip overlaps it", at(708.5, 126),
         PanelResizeMonitor::HitZone{slot(1), TrackingAreas::topRightCorner}},
        {"where two panels' zones overlap the earlier panel wins", at(720, 400),
         PanelResizeMonitor::HitZone{slot(1), TrackingAreas::rightEdge}},
        {"the middle of a window", at(500, 400), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(monitor().findHitZone(c.point), c.expected);
    }
}

TEST_F(PanelEdgeResizeTest, PressesThatAreNotForTheEdgePassOn) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<CGPoint()> point;
    };
    const std::vector<Case> cases = {
        {"a hidden panel", [] { PanInfo(0, 0, 2, false, true, kRight); },
         [] {
             return middleOf(slot(2), TrackingAreas::rightEdge);
         }},
        {"a panel that cannot be resized", [] { PanInfo(0, 0, 2, true, false, kRight); },
         [] {
             return middleOf(slot(2), TrackingAreas::rightEdge);
         }},
        {"a zone under another application's window",
         [] { trackWindow(kApp, CGRect(1100, 100, 200, 600)); },
         [] {
             return middleOf(slot(2), TrackingAreas::rightEdge);
         }},
        {"the left column of the first panel", [] {},
         [] {
             return at(240, 400);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeArrangement({kLeft, kRight});
        c.arrange();
        input().delivered.clear();
        EXPECT_TRUE(input().pressLeft(c.point()));
        EXPECT_TRUE(input().releaseLeft(c.point()));
        EXPECT_FALSE(monitor().isResizeDragActive());
        EXPECT_EQ(PanInfo::getWindowRect(slot(1)), kLeft);
        EXPECT_EQ(PanInfo::getWindowRect(slot(2)), kRight);
    }
}

TEST_F(PanelEdgeResizeTest, LiveRedrawsAreThrottledAndNeedThreePoints) {
    makeArrangement({kLeft, kRight});
    const CGPoint start = middleOf(slot(1), TrackingAreas::rightEdge);
    input().pressLeft(start);
    const auto redraws = [&] {
        runUntilIdle();
        return background().count("redrawPanelLayer(false)");
    };

    input().dragLeft(CGPoint(start.x + 10, start.y));
    EXPECT_EQ(redraws(), 1) << "the first step redraws";
    EXPECT_EQ(background().count("rebuildBackgroundLayer(1, true)"), 1);
    input().dragLeft(CGPoint(start.x + 30, start.y));
    EXPECT_EQ(redraws(), 1) << "within 1/60 s";
    advance(0.02);
    input().dragLeft(CGPoint(start.x + 32, start.y));
    EXPECT_EQ(redraws(), 2) << "the model changed 22 points since the last redraw";
    advance(0.02);
    input().dragLeft(CGPoint(start.x + 34, start.y));
    EXPECT_EQ(redraws(), 2) << "2 points is below the threshold";
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)).width, 466) << "the model still follows";
    advance(0.02);
    input().dragLeft(CGPoint(start.x + 35, start.y));
    EXPECT_EQ(redraws(), 3);
    input().releaseLeft(CGPoint(start.x + 35, start.y));
}

TEST_F(PanelEdgeResizeTest, ReleasePlaysTheSoundOnlyForAVisibleWindow) {
    makeArrangement({kLeft, kRight});
    const uint32_t minimized = windowIn(slot(1));
    desktop().setMinimized(minimized, true);
    const uint32_t carded = windowIn(slot(1));
    DetachedWindowManager::shared().detachedWindows[carded] = nullptr;
    dragZone(slot(1), TrackingAreas::rightEdge, 20, 0);
    EXPECT_EQ(soundsPlayed(kFitted), 0);
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 2)
        << "the fitting's redraw and the completion feedback's";

    windowIn(slot(1));
    dragZone(slot(1), TrackingAreas::rightEdge, 20, 0);
    EXPECT_EQ(soundsPlayed(kFitted), 1);
}

TEST_F(PanelEdgeResizeTest, APanelThatVanishesDuringTheDragEndsItCleanly) {
    makeArrangement({kLeft, kRight});
    const CGPoint start = middleOf(slot(2), TrackingAreas::rightEdge);
    input().pressLeft(start);
    PanInfo::getPanInfo(slot(2)).eraseContainerEntry();
    background().calls.clear();
    plantOverlapMarker();

    EXPECT_FALSE(input().dragLeft(CGPoint(start.x + 40, start.y))) << "still swallowed";
    EXPECT_FALSE(input().releaseLeft(CGPoint(start.x + 40, start.y)));
    EXPECT_FALSE(monitor().isResizeDragActive());
    EXPECT_EQ(background().count("requestHoverRedraw"), 1);
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 0) << "nothing was fitted";
    EXPECT_TRUE(overlapMarkersHidden());
}

TEST_F(PanelEdgeResizeTest, ALostReleaseFitsTheWindowsAtTheNextPress) {
    makeArrangement({kLeft, kRight});
    const uint32_t window = windowIn(slot(1));
    const CGPoint start = middleOf(slot(1), TrackingAreas::rightEdge);
    input().pressLeft(start);
    input().dragLeft(CGPoint(start.x + 30, start.y));
    input().loseRelease();

    EXPECT_TRUE(input().pressLeft(at(5, 5))) << "the next press goes to the desktop";
    EXPECT_FALSE(monitor().isResizeDragActive());
    EXPECT_EQ(liveFrame(window), CGRect(277, 135, 462, 540));
}

TEST_F(PanelEdgeResizeTest, CursorFollowsTheZonesWhileTheProgramIsActive) {
    using platform::CursorShape;
    makeArrangement({kLeft, kRight});
    const auto moveTo = [](CGPoint point) {
        input().movePointer(point);
        advance(0.05);
    };
    moveTo(middleOf(slot(1), TrackingAreas::rightEdge));
    EXPECT_TRUE(input().cursorsSet.empty()) << "another application is active";

    input().setApplicationActive(true);
    runUntilIdle();
    EXPECT_THAT(input().cursorsSet, ::testing::ElementsAre(CursorShape::resizeLeftRight))
        << "shown on activation without the pointer moving";

    moveTo(middleOf(slot(1), TrackingAreas::leftEdge));
    moveTo(middleOf(slot(1), TrackingAreas::topRightCorner));
    moveTo(middleOf(slot(1), TrackingAreas::bottomRightCorner));
    moveTo(middleOf(slot(1), TrackingAreas::bottomEdge));
    moveTo(at(500, 400));
    moveTo(at(510, 410));
    EXPECT_THAT(input().cursorsSet,
                ::testing::ElementsAre(CursorShape::resizeLeftRight,
                                       CursorShape::resizeNorthEastSouthWest,
                                       CursorShape::resizeNorthWestSouthEast,
                                       CursorShape::resizeUpDown, CursorShape::arrow));

    // Resigning forgets the cursor, so coming back sets it again even for the same zone.
    moveTo(middleOf(slot(1), TrackingAreas::rightEdge));
    input().setApplicationActive(false);
    runUntilIdle();
    EXPECT_FALSE(monitor().currentCursor.has_value());
    input().cursorsSet.clear();
    input().setApplicationActive(true);
    runUntilIdle();
    EXPECT_THAT(input().cursorsSet, ::testing::ElementsAre(CursorShape::resizeLeftRight));
}

} // namespace
} // namespace quorvane::mouse
