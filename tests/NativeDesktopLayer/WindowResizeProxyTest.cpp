/*
 * Resizes a window by its own border on a simulated desktop and checks how the panel holding it
 * follows. A test presses the mouse, records a new frame for the window and posts the resize
 * notification; the monitor then decides from mouse state and timing whether a person did it. If
 * so, a proxy drag opens on the window's panel, waits for the release, and then hands the window's
 * frame to the panel and fits the neighbour. Time moves only through the manual clock, so the
 * order of press, post, release and advance is what each test is about.
 */
#include "QvnShared/QvnNotifications.h"
#include "platform/Dispatch.h"
#include "platform/LogFormat.h"
#include "platform/ManualClock.h"
#include "qvncore/SystemSound.h"

#include "MouseTest.h"

#include <QVariantMap>

namespace quorvane::mouse {
namespace {

const Rect kLeft(277, 135, 432, 540);
const Rect kRight(731, 135, 432, 540);
constexpr int32_t kApp = 4500;

// The members are public because the case lambdas below reach them through a WindowResizeProxyTest
// reference, and a class derived by TEST_F could not use protected members that way.
class WindowResizeProxyTest : public MouseTest {
public:
    void SetUp() override {
        MouseTest::SetUp();
        startApp(kApp, "com.example.editor");
        makeArrangement({kLeft, kRight});
        window = trackWindow(kApp, CGRect(kLeft));
        PanInfo::addWindowID(slot(1), window);
        neighbourWindow = trackWindow(kApp, CGRect(kRight));
        PanInfo::addWindowID(slot(2), neighbourWindow);
    }

    // The window reports a new frame, as the accessibility observer passes it on.
    void windowResizedTo(const CGRect& frame) {
        // The model gets the new frame before the post, so a handler that reads the window's
        // rectangle finds the size being announced.
        WinInfo::setRect(window, frame);
        platform::NotificationCenter::workspaceCenter().post(
            qvnshared::notifications::windowResizedNotification, {},
            QVariantMap{{"window", QVariant::fromValue(window)}});
        runUntilIdle();
    }

    // A press and release on the window's own border, which the tap leaves to the window.
    void pressOnWindow() {
        // ASSERT_TRUE returns only from this helper; the calling test would carry on with the
        // failure recorded.
        ASSERT_TRUE(input().pressLeft(at(500, 400)));
        runUntilIdle();
    }
    void releaseOnWindow() {
        ASSERT_TRUE(input().releaseLeft(at(550, 400)));
        runUntilIdle();
    }

    uint32_t window = 0;
    uint32_t neighbourWindow = 0;
};

TEST_F(WindowResizeProxyTest, PanelFollowsTheWindowShortlyAfterTheRelease) {
    pressOnWindow();
    windowResizedTo(CGRect(277, 135, 482, 540));
    EXPECT_TRUE(monitor().isResizeDragActive());
    // The deltas compare window with panel: the right edges are 277 + 482 = 759 and 277 + 432 =
    // 709, hence R:50, and the other three sides agree.
    EXPECT_TRUE(log().contains(
        "[PanelResize] AX resize start window=" + platform::formatWindowNumber(window) +
        " panelID=" + std::to_string(slot(1)) +
        " panelRect=(277,135,432,540) windowRect=(277,135,482,540) "
        "deltas=(L:0 R:50 T:0 B:0) mouseDown=true"));

    // The button stays down for seconds: the finalisation keeps polling, the panel waits.
    advance(3.0);
    windowResizedTo(CGRect(277, 135, 492, 540));
    advance(1.0);
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), kLeft);
    EXPECT_EQ(monitor().draggedPanelID, slot(1));

    releaseOnWindow();
    // 0.029 s and then 0.002 s bracket the delay: at 0.029 the panel still has its old width, at
    // 0.031 it has changed.
    advance(0.029);
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), kLeft) << "0.03 s after the release";
    advance(0.002);
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), Rect(277, 135, 492, 540));
    // The gap of 22 (731 - 709) is kept and the far edge stays at 1163. The left panel now ends at
    // 277 + 492 = 769, so the neighbour starts at 791 and is 1163 - 791 = 372 wide.
    EXPECT_EQ(PanInfo::getWindowRect(slot(2)), Rect(791, 135, 372, 540));
    EXPECT_EQ(liveFrame(neighbourWindow), CGRect(791, 135, 372, 540)) << "fitted";
    EXPECT_EQ(soundsPlayed(qvncore::toInt(qvncore::SystemSound::windowFitted)), 1);
    EXPECT_FALSE(monitor().isResizeDragActive());
    EXPECT_FALSE(monitor().windowBeingResized.has_value());
    // The panel change's own work (the overlap markers looked at again) is done once.
    advance(0.1);
    EXPECT_EQ(platform::dispatch::ManualClock::pendingCount(), 0) << "nothing keeps polling";

    // The fitting's own resize of the window is not taken for the user's.
    windowResizedTo(CGRect(277, 135, 500, 540));
    // Only about 0.13 s have passed since the release, which is inside the grace period, so an
    // idle mouse cannot be the reason this resize is ignored.
    EXPECT_FALSE(monitor().isResizeDragActive());
}

TEST_F(WindowResizeProxyTest, ResizesThatAreNotTheUsersAreIgnored) {
    struct Case {
        const char* name;
        std::function<void(WindowResizeProxyTest&)> arrange;
        CGRect frame;
    };
    // Each case spoils one condition. Exactly 0.2 s after a release is already too late, while the
    // 0.15 s of the next test still counts; a program's resize is still remembered after 0.9 s; a
    // move keeps 432 by 540 and changes the origin alone.
    const std::vector<Case> cases = {
        {"the mouse idle for more than 0.2 s", [](auto&) { advance(0.3); },
         CGRect(277, 135, 482, 540)},
        {"a release 0.2 s ago",
         [](auto& t) {
             t.pressOnWindow();
             t.releaseOnWindow();
             advance(0.2);
         },
         CGRect(277, 135, 482, 540)},
        {"the program resized the window 0.9 s ago",
         [](auto& t) {
             t.pressOnWindow();
             monitor().programmaticResizeWindows()[t.window] = platform::dispatch::now() - 0.9;
         },
         CGRect(277, 135, 482, 540)},
        {"the window only moved", [](auto& t) { t.pressOnWindow(); }, CGRect(300, 150, 432, 540)},
        {"an edge drag is running",
         [](auto&) {
             input().pressLeft(middleOf(slot(2), TrackingAreas::rightEdge));
             runUntilIdle();
         },
         CGRect(277, 135, 482, 540)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        // The last case has a real edge drag under way, so the check is that the dragged panel is
        // neither set nor cleared by the resize, not that there is none.
        const bool edgeDrag = monitor().draggedPanelID.has_value();
        windowResizedTo(c.frame);
        EXPECT_FALSE(monitor().isWindowResizeProxyActive);
        EXPECT_EQ(monitor().draggedPanelID.has_value(), edgeDrag);
        // Ends whatever press or drag the case left behind; the second that follows lets late work
        // run before the panel is checked and the next case starts.
        input().releaseLeft(at(5, 5));
        advance(1.0);
        EXPECT_EQ(PanInfo::getWindowRect(slot(1)), kLeft);
    }
}

TEST_F(WindowResizeProxyTest, AReleaseWithinTheGracePeriodStillCounts) {
    pressOnWindow();
    releaseOnWindow();
    advance(0.15);
    windowResizedTo(CGRect(277, 135, 482, 540));
    EXPECT_TRUE(monitor().isWindowResizeProxyActive);
    // The button is already up when the proxy starts, so the 0.03 s wait runs from there and not
    // from a later release.
    advance(0.03);
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), Rect(277, 135, 482, 540));
}

TEST_F(WindowResizeProxyTest, AFullScreenWindowOnlyPlaysTheSound) {
    pressOnWindow();
    desktop().setFullScreen(window, true);
    windowResizedTo(CGRect(0, 0, 1440, 900));
    EXPECT_EQ(soundsPlayed(qvncore::toInt(qvncore::SystemSound::fullscreenWindow)), 1);
    EXPECT_FALSE(monitor().isResizeDragActive());
}

TEST_F(WindowResizeProxyTest, APanelThatVanishesBeforeTheFinalisationEndsTheProxy) {
    pressOnWindow();
    windowResizedTo(CGRect(277, 135, 482, 540));
    // The panel goes while the proxy still refers to it. Finalisation at 0.03 s must then end the
    // drag without a sound and without touching the neighbour.
    PanInfo::getPanInfo(slot(1)).eraseContainerEntry();
    releaseOnWindow();
    advance(0.05);
    EXPECT_FALSE(monitor().isResizeDragActive());
    EXPECT_EQ(soundsPlayed(qvncore::toInt(qvncore::SystemSound::windowFitted)), 0);
    EXPECT_EQ(PanInfo::getWindowRect(slot(2)), kRight);
}

TEST_F(WindowResizeProxyTest, TheMovedSideNamesTheZone) {
    const Rect start(100, 100, 400, 400);
    struct Case {
        Rect end;
        TrackingAreas zone;
    };
    // Sides are compared as edges, not sizes: the start spans 100 to 500 both ways, so (80, 100,
    // 420, 400) moved only its left edge, by 20, and still ends at 500. Equal rectangles answer
    // rightEdge, so callers get a zone even when nothing moved.
    for (const Case& c : {
             Case{Rect(100, 100, 450, 400), TrackingAreas::rightEdge},
             Case{Rect(80, 100, 420, 400), TrackingAreas::leftEdge},
             Case{Rect(90, 100, 420, 400), TrackingAreas::leftEdge}, // both sides 10: left
             Case{Rect(100, 100, 400, 430), TrackingAreas::bottomEdge},
             Case{Rect(100, 90, 400, 410), TrackingAreas::topEdge},
             Case{Rect(90, 90, 410, 410), TrackingAreas::topLeftCorner},
             Case{Rect(100, 90, 430, 410), TrackingAreas::topRightCorner},
             Case{Rect(90, 100, 410, 430), TrackingAreas::bottomLeftCorner},
             Case{Rect(100, 100, 430, 430), TrackingAreas::bottomRightCorner},
             Case{start, TrackingAreas::rightEdge},
         }) {
        SCOPED_TRACE(::testing::PrintToString(c.end));
        EXPECT_EQ(PanelResizeMonitor::inferEdgeFromRects(start, c.end), c.zone);
    }
}

} // namespace
} // namespace quorvane::mouse
