/*
 * Checks when the markers for windows reaching over a panel's edge are computed, stored and drawn.
 * The first test calls the choice of edge directly; the others change window or panel state,
 * mostly post a workspace notification, and step the clock, because a change is computed only
 * after 0.02 s without another. The result lands in the set held by ForegroundFeedbackState, from
 * which the overlay draws one line per entry. Tests also write that set directly and post a
 * redraw, which draws without the wait. The resize monitor and the compositing hook are shared
 * too, so tests that change them put them back.
 */
#include "DesktopLayerTest.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "NativeDesktopLayer/CALayer/ForegroundLayerController.h"
#include "NativeDesktopLayer/CALayer/ForegroundOverlapIndicator.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/WindowCompositing.h"

#include <QPainter>

#include <optional>
#include <set>
#include <thread>

namespace quorvane::layer {
namespace {

namespace bus = qvnshared::notifications;
using qvnshared::TrackingAreas;
using Edge = ForegroundOverlapIndicator::EdgeDepth;

// The depth of a side is how far the window reaches into the panel along that side's axis: the
// width of the intersection for left and right, its height for top and bottom. A depth of 12 or
// less gives no edge.
TEST(OverlapEdgeTest, SidesDepthsTieBandAndCentreOffset) {
    // The panel, top-left based: x 100 ... 500, y 100 ... 400.
    const CGRect panel(100, 100, 400, 300);
    // An `expected` of nullopt means that the window marks no edge of this panel.
    struct Case {
        const char* name;
        CGRect panel;
        CGRect window;
        std::optional<Edge> expected;
    };
    // Sides up to 20 points deeper than the shallowest tie with it, and the offset between the two
    // centres then decides. With 40 left and 60 below, the window's centre (115, 590) is 185 left
    // of and 340 below the panel's (300, 250), so the bottom wins, yet the depth reported is the
    // smallest, 40. At 61 there is no tie and the left stays. For the wide panel the depths are
    // 300 for top and bottom and 400 for left and right; both centres are (300, 250), and a zero
    // offset gives the right edge with depth 300.
    const std::vector<Case> cases = {
        {"inside", panel, CGRect(150, 150, 100, 100), std::nullopt},
        {"out on the left", panel, CGRect(50, 150, 100, 100), Edge{TrackingAreas::leftEdge, 50}},
        {"out on the right", panel, CGRect(450, 150, 100, 100), Edge{TrackingAreas::rightEdge, 50}},
        {"out above", panel, CGRect(200, 50, 100, 100), Edge{TrackingAreas::topEdge, 50}},
        {"out below", panel, CGRect(200, 350, 100, 100), Edge{TrackingAreas::bottomEdge, 50}},
        {"12 points in is not enough", panel, CGRect(0, 150, 112, 100), std::nullopt},
        {"13 points in", panel, CGRect(0, 150, 113, 100), Edge{TrackingAreas::leftEdge, 13}},
        {"shallowest side wins beyond the band (40 left, 70 below)", panel,
         CGRect(50, 330, 90, 120), Edge{TrackingAreas::leftEdge, 40}},
        {"40 left and 61 below: outside the band", panel, CGRect(90, 339, 50, 500),
         Edge{TrackingAreas::leftEdge, 40}},
        {"40 left and 60 below tie: the centre lies far below", panel, CGRect(90, 340, 50, 500),
         Edge{TrackingAreas::bottomEdge, 40}},
        {"covers a wide panel: the short sides tie, no offset names the right", panel,
         CGRect(90, 90, 420, 320), Edge{TrackingAreas::rightEdge, 300}},
        {"covers a near-square panel: all four tie, the centre leans left",
         CGRect(100, 100, 400, 390), CGRect(80, 95, 430, 400), Edge{TrackingAreas::leftEdge, 390}},
        {"covers a near-square panel: the centre leans up", CGRect(100, 100, 400, 390),
         CGRect(95, 60, 410, 440), Edge{TrackingAreas::topEdge, 390}},
    };
    for (const Case& c : cases) {
        const CGRect inside = c.window.intersection(c.panel);
        EXPECT_EQ(ForegroundOverlapIndicator::overlapEdge(c.panel, c.window, inside), c.expected)
            << c.name;
    }
}

// Starts each test with two panels, each holding one window that fits it exactly, and no markers.
// The 0.1 s after the full redraw outlasts the recomputation that the redraw itself sets off, so
// none is left pending to disturb a test's timing.
class OverlapIndicatorTest : public DesktopLayerTest {
protected:
    void SetUp() override {
        DesktopLayerTest::SetUp();
        standardArrangement(2);
        left_ = windowInPanel(slot(1), 101, "Left");
        right_ = windowInPanel(slot(2), 102, "Right");
        window().requestFullRedraw(true);
        advance(0.1);
        ASSERT_TRUE(markers().empty());
    }

    static ForegroundWindow& overlay() { return ForegroundLayerController::shared().window(); }
    // A reference to the live set, so each call sees what the last computation or direct write
    // left there.
    static const std::set<Overlap>& markers() {
        return ForegroundFeedbackState::overlapIndicators();
    }
    // Delivers the notification and what it queues; the 0.02 s wait is left for the test to step
    // with advance().
    static void post(const char* name) {
        platform::NotificationCenter::workspaceCenter().post(name);
        runUntilIdle();
    }
    // The left panel's window reaches 30 points into the right panel.
    void stickOut() {
        // The right edge moves to 277 + 484 = 761, and the right panel's window begins at 731. The
        // WinInfo record and the simulated window are changed together so that they agree.
        WinInfo::setRect(left_, CGRect(277, 135, 484, 540));
        desktop().resizeWindow(left_, platform::CGSize(484, 540));
    }
    // Ends at 277 + 432 = 709, the right edge of its own panel's window.
    void tuckIn() {
        WinInfo::setRect(left_, CGRect(277, 135, 432, 540));
        desktop().resizeWindow(left_, platform::CGSize(432, 540));
    }
    // One window gives two markers: it leaves slot 1 across the right edge and enters slot 2
    // across the left edge, 30 points deep and so past the 12-point limit.
    const std::set<Overlap> kStickingOut = {
        {static_cast<int64_t>(slot(1)), TrackingAreas::rightEdge},
        {static_cast<int64_t>(slot(2)), TrackingAreas::leftEdge},
    };

    uint32_t left_ = 0;
    uint32_t right_ = 0;
};

// Follows one marker pair from the notification to the drawn lines and away again. The steps of
// 0.019 s and 0.001 s bracket the wait, so a computation that came early would fail as well as one
// that came late.
TEST_F(OverlapIndicatorTest, AWindowStickingIntoItsNeighbourMarksBothPanels) {
    stickOut();
    post(bus::windowMovedNotification);
    advance(0.019);
    EXPECT_TRUE(markers().empty()) << "0.02 s later";
    advance(0.001);
    EXPECT_EQ(markers(), kStickingOut);

    // Two orange lines on the panels' window rectangles, drawn on the overlay.
    ASSERT_TRUE(overlay().feedbackLayer());
    EXPECT_EQ(overlay().feedbackLayer()->superlayer(), &overlay().contentLayer());
    const auto& lines = overlay().feedbackSubLayers();
    // The size is asserted because the lines are indexed below. Slot 1 comes first, as in the
    // marker set.
    ASSERT_EQ(lines.size(), 2u);
    // Bottom-left space: the windows span y 225 ... 765.
    EXPECT_EQ(lines[0]->path.boundingRect(), QRectF(709, 225, 0, 540)) << "slot 1, right side";
    EXPECT_EQ(lines[1]->path.boundingRect(), QRectF(731, 225, 0, 540)) << "slot 2, left side";
    for (const auto& line : lines) {
        EXPECT_EQ(line->lineWidth, 5);
        EXPECT_EQ(line->strokeColor, DesignSystem::Colors::Panel::constraintViolation().resolve());
        EXPECT_EQ(line->lineCap, platform::CALineCap::round);
        EXPECT_FALSE(line->fillColor);
        EXPECT_EQ(line->zPosition, 3);
    }
    EXPECT_TRUE(overlay().isVisible());

    // composedScreen() holds the background layer but not the overlay, which is therefore painted
    // on top here.
    QImage screen = composedScreen();
    {
        QPainter painter(&screen);
        painter.drawImage(0, 0, overlay().snapshot());
    }
    saveScreenshot(screen, "overlap-markers");
    // The line is 5 wide and centred on x 709, so it covers about 706.5 to 711.5. Image rows count
    // from the top, where the window spans y 135 to 675.
    const QColor marker = screen.pixelColor(709, 400);
    EXPECT_GT(marker.red(), 200);
    EXPECT_LT(marker.blue(), 100) << "orange on the window's edge";

    // With the window back inside, the next computation empties the set, and the overlay drops its
    // layer and hides.
    tuckIn();
    post(bus::panelChangedNotification);
    advance(0.02);
    EXPECT_TRUE(markers().empty());
    EXPECT_FALSE(overlay().feedbackLayer()) << "no markers, no feedback layer";
    EXPECT_FALSE(overlay().isVisible());
}

// Each case takes away one condition for a marker, then restores it and expects the markers back,
// which shows that the missing condition was the cause.
TEST_F(OverlapIndicatorTest, HiddenMinimizedAndEmptyWindowsMarkNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"minimized",
         [this] {
             desktop().setMinimized(left_, true);
         }},
        {"application hidden",
         [] {
             desktop().hideApplication(101);
         }},
        {"no width",
         [this] {
             // Only the WinInfo record loses its width; the simulated window keeps 484. The
             // computation has to go by the record.
             WinInfo::setRect(left_, CGRect(277, 135, 0, 540));
         }},
        {"out of every tray",
         [this] {
             // The window is taken out of the tray list and also as the panel's main window.
             PanInfo::delWindowID(slot(1), left_);
             PanInfo::setWindowID(slot(1), 0);
         }},
        {"no visible panel",
         [] {
             // Rebuilds both panels with the visible flag false and their rectangles unchanged.
             for (uint64_t n = 1; n <= 2; ++n) {
                 const PanInfo panel = PanInfo::getPanInfo(slot(n));
                 PanInfo(0, 0, n, false, true, panel.getWindowRect());
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so an empty set afterwards proves that a computation ran and cleared
        // it.
        ForegroundFeedbackState::overlapIndicators() = kStickingOut;
        stickOut();
        // Runs after stickOut(), which would otherwise undo the case without width.
        c.arrange();
        post(bus::windowMinimizedNotification);
        advance(0.02);
        EXPECT_TRUE(markers().empty());
        // Back to the sticking-out window in two visible panels.
        desktop().setMinimized(left_, false);
        // The restoring steps run after every case, whichever it was; they change nothing that is
        // already in place.
        desktop().unhideApplication(101);
        // Zero only after the case that emptied the tray.
        if (PanInfo::getWindowID(slot(1)) == 0) {
            PanInfo::setWindowID(slot(1), left_);
        }
        for (uint64_t n = 1; n <= 2; ++n) {
            PanInfo(0, 0, n, true, true, PanInfo::getPanInfo(slot(n)).getWindowRect());
        }
        stickOut();
        post(bus::windowUnminimizedNotification);
        advance(0.02);
        EXPECT_EQ(markers(), kStickingOut) << "the window marks again";
    }
}

// The posts come 0.001 s apart, so the loop ends 0.02 s after the first one. A wait counted from
// the first change would be over by then. The last post is 0.001 s old at that point, and the
// further 0.019 s completes its own wait.
TEST_F(OverlapIndicatorTest, ABurstOfChangesIsComputedOnce) {
    stickOut();
    for (int i = 0; i < 20; ++i) {
        post(i % 2 ? bus::windowMovedNotification : bus::panelChangedNotification);
        advance(0.001);
    }
    EXPECT_TRUE(markers().empty()) << "each change restarts the wait";
    advance(0.019);
    ASSERT_EQ(markers(), kStickingOut);
    // A second computation would have drawn new line layers.
    const auto first = overlay().feedbackSubLayers().front();
    // Much longer than the wait, so a computation still queued from one of the earlier posts would
    // have run.
    advance(0.5);
    EXPECT_EQ(overlay().feedbackSubLayers().front(), first);
}

// A change made during a drag is kept and tried again, not dropped: once the drag ends, the
// markers appear within 0.02 s without a new notification.
TEST_F(OverlapIndicatorTest, ADragHoldsTheMarkersBackUntilItEnds) {
    PanelResizeMonitor::shared().draggedPanelID = slot(1);
    stickOut();
    post(bus::windowMovedNotification);
    // Room for about 15 retries, each of which must find the drag still on.
    advance(0.3);
    EXPECT_TRUE(markers().empty()) << "retried every 0.02 s while the drag lasts";

    PanelResizeMonitor::shared().draggedPanelID.reset();
    advance(0.02);
    EXPECT_EQ(markers(), kStickingOut);
    EXPECT_EQ(overlay().feedbackSubLayers().size(), 2u);

    // Markers already stored are not drawn during a drag.
    PanelResizeMonitor::shared().isWindowResizeProxyActive = true;
    post(bus::redrawFGFeedbackNotification);
    EXPECT_TRUE(overlay().feedbackSubLayers().empty());
    EXPECT_EQ(markers(), kStickingOut);
    // The monitor is shared, so the flag must not stay set.
    PanelResizeMonitor::shared().isWindowResizeProxyActive = false;
}

TEST_F(OverlapIndicatorTest, AFullRedrawRestartsTheRecomputation) {
    stickOut();
    window().requestFullRedraw(true);
    advance(0.05);
    EXPECT_TRUE(markers().empty());
    advance(0.02);
    EXPECT_EQ(markers(), kStickingOut);
}

TEST_F(OverlapIndicatorTest, HideFromAnotherThreadClearsOnTheMainThread) {
    stickOut();
    post(bus::windowMovedNotification);
    advance(0.02);
    ASSERT_EQ(markers(), kStickingOut);

    // The join makes sure that hide() has returned before the set is read. The call only queues
    // the clearing, and runUntilIdle() then carries it out on the main thread.
    std::thread([] { ForegroundOverlapIndicator::shared().hide(); }).join();
    EXPECT_EQ(markers(), kStickingOut) << "not before the main queue runs";
    runUntilIdle();
    EXPECT_TRUE(markers().empty());
    EXPECT_FALSE(overlay().feedbackLayer());
}

TEST_F(OverlapIndicatorTest, TheOverlayShowsFeedbackOnRequest) {
    post(bus::showFGFeedbackNotification);
    EXPECT_FALSE(overlay().feedbackLayer()) << "no \"on\", no change";
    // Sent twice to show that a repeated "on" does not add a second feedback layer.
    platform::NotificationCenter::workspaceCenter().post(bus::showFGFeedbackNotification, {},
                                                         {{"on", true}});
    platform::NotificationCenter::workspaceCenter().post(bus::showFGFeedbackNotification, {},
                                                         {{"on", true}});
    runUntilIdle();
    ASSERT_TRUE(overlay().feedbackLayer());
    EXPECT_EQ(overlay().contentLayer().sublayers().size(), 1u);
    EXPECT_FALSE(overlay().isVisible()) << "an empty feedback layer shows nothing";

    // Written straight into the set, so no window needs to stick out; the redraw takes the entries
    // as they are.
    ForegroundFeedbackState::overlapIndicators() = kStickingOut;
    post(bus::redrawFGFeedbackNotification);
    EXPECT_EQ(overlay().feedbackSubLayers().size(), 2u);
    EXPECT_TRUE(overlay().isVisible());

    platform::NotificationCenter::workspaceCenter().post(bus::showFGFeedbackNotification, {},
                                                         {{"on", false}});
    runUntilIdle();
    EXPECT_FALSE(overlay().feedbackLayer());
    EXPECT_TRUE(overlay().contentLayer().sublayers().empty());
    EXPECT_FALSE(overlay().isVisible());
}

// Without a compositor the overlay can't rely on transparency, so its window shape is cut down to
// the lines. The point (709, 400) lies on slot 1's marker, while (500, 400) lies between that
// panel's sides, away from both lines.
TEST_F(OverlapIndicatorTest, WithoutACompositorTheOverlayIsCutToItsMarkers) {
    // Installed before the markers show, so the overlay's first appearance already takes the cut
    // shape.
    auto compositing = std::make_shared<platform::ScriptedWindowCompositing>();
    compositing->compositing = false;
    platform::WindowCompositing::install(compositing);
    stickOut();
    post(bus::windowMovedNotification);
    advance(0.02);
    ASSERT_TRUE(overlay().isVisible());
    const QRegion shape = overlay().mask();
    EXPECT_TRUE(shape.contains(QPoint(709, 400)));
    EXPECT_FALSE(shape.contains(QPoint(500, 400))) << "the rest of the screen stays clear";
    // Takes the scripted compositing out again, so that it does not reach later tests.
    platform::WindowCompositing::install(nullptr);
}

// The compositor ending or starting while the markers show changes the overlay's shape at once:
// nothing else need redraw it first.
TEST_F(OverlapIndicatorTest, TheOverlayTakesItsShapeWhenTheCompositorComesAndGoes) {
    auto compositing = std::make_shared<platform::ScriptedWindowCompositing>();
    platform::WindowCompositing::install(compositing);
    stickOut();
    post(bus::windowMovedNotification);
    advance(0.02);
    ASSERT_TRUE(overlay().isVisible());
    // An empty mask is how Qt reports a window without a shape.
    ASSERT_TRUE(overlay().mask().isEmpty());

    // Only the queue is run after the switch, with no notification and no clock step, so the
    // change of compositor must itself reach the overlay.
    compositing->setCompositing(false);
    runUntilIdle();
    EXPECT_TRUE(overlay().mask().contains(QPoint(709, 400)));
    EXPECT_FALSE(overlay().mask().contains(QPoint(500, 400)));

    compositing->setCompositing(true);
    runUntilIdle();
    // Widened to the whole window rather than dropped: some window managers' compositors go on
    // drawing a window to its last shape once it has none.
    EXPECT_TRUE(overlay().mask() == QRegion(overlay().rect())) << "the whole window again";
    platform::WindowCompositing::install(nullptr);
}

TEST_F(OverlapIndicatorTest, TheMarkersFollowAScreenChange) {
    stickOut();
    post(bus::windowMovedNotification);
    advance(0.02);
    ASSERT_EQ(markers(), kStickingOut);

    // Both sides of the screen grow, so the overlay, its content layer and the feedback layer must
    // all take the new size.
    setScreen(CGRect(0, 0, 1920, 1200), CGRect(0, 25, 1920, 1175));
    runUntilIdle();
    EXPECT_EQ(overlay().screenFrame(), CGRect(0, 0, 1920, 1200));
    EXPECT_EQ(overlay().contentLayer().frame, CGRect(0, 0, 1920, 1200));
    // Whatever the markers are now, each lies on its panel's window rectangle of the new screen.
    ForegroundFeedbackState::overlapIndicators() = kStickingOut;
    post(bus::redrawFGFeedbackNotification);
    ASSERT_EQ(overlay().feedbackSubLayers().size(), 2u);
    const Rect panel = PanInfo::getWindowRect(slot(1));
    // Panel rectangles count y from the top and layer paths from the bottom. On the 900-point
    // screen a window at y 135 with height 540 gives 900 - 675 = 225; here the new height of 1200
    // must be used.
    const double bottom = 1200 - (panel.y + panel.height);
    EXPECT_EQ(overlay().feedbackSubLayers()[0]->path.boundingRect(),
              QRectF(panel.x + panel.width, bottom, 0, panel.height));
    EXPECT_EQ(overlay().feedbackLayer()->frame, CGRect(0, 0, 1920, 1200));
}

} // namespace
} // namespace quorvane::layer
