#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/Dispatch.h"
#include "platform/LogFormat.h"
#include "qvncore/Core.h"

#include "PlacementTest.h"

#include <algorithm>

namespace quorvane::placement {
namespace {

constexpr int32_t kEditor = 4300;
constexpr int32_t kViewer = 4301;
constexpr int32_t kUninstalled = 4302;
const char* const kEditorID = "com.example.editor-2.1";
const char* const kViewerID = "com.example.viewer-7";

// The standard two-panel row of a 1440 x 900 screen.
const Rect kLeft(277, 135, 432, 540);
const Rect kRight(731, 135, 432, 540);

class PanelFittingTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        startApp(kEditor, "com.example.editor", "2.1");
        startApp(kViewer, "com.example.viewer", "7");
        startApp(kUninstalled, "com.example.portable");
        makeArrangement({kLeft, kRight});
    }

    static PanelResizeMonitor& monitor() { return PanelResizeMonitor::shared(); }

    // A window put into a panel's tray, away from the panel.
    static uint32_t windowIn(uint64_t panel, int32_t pid) {
        const uint32_t window = trackWindow(pid, CGRect(20, 30, 300, 200));
        PanInfo::addWindowID(panel, window);
        return window;
    }

    int fullRedraws() { return background().count("requestFullRedraw(true)"); }

    bool logged(const std::string& text) { return log().contains(text); }
    bool loggedStartingWith(const std::string& prefix) {
        const auto texts = log().texts();
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
    }
};

TEST_F(PanelFittingTest, EmptyTrayChangesNothing) {
    const double old = platform::dispatch::now() - 5;
    monitor().programmaticResizeWindows()[0x99] = old;

    EXPECT_EQ(monitor().resizeWindowsToPanel(slot(1), true), RWTP_ReturnCode::windowsFitted);
    EXPECT_EQ(fullRedraws(), 0);
    EXPECT_EQ(monitor().programmaticResizeWindows().at(0x99), old) << "no cleanup either";
}

TEST_F(PanelFittingTest, MovesEveryWindowOfTheTrayIntoThePanel) {
    for (const bool verify : {true, false}) {
        SCOPED_TRACE(verify ? "verified" : "unverified");
        background().calls.clear();
        const uint32_t first = windowIn(slot(1), kEditor);
        const uint32_t second = windowIn(slot(1), kViewer);
        const uint32_t carded = windowIn(slot(1), kViewer);
        DetachedWindowManager::shared().detachedWindows[carded] = nullptr;
        const uint32_t elsewhere = windowIn(slot(2), kViewer);
        PanInfo::addWindowID(slot(1), 0xdead); // listed, but not a registered window

        EXPECT_EQ(monitor().resizeWindowsToPanel(slot(1), verify), RWTP_ReturnCode::windowsFitted);
        EXPECT_EQ(liveFrame(first), CGRect(kLeft));
        EXPECT_EQ(liveFrame(second), CGRect(kLeft));
        EXPECT_EQ(liveFrame(carded), CGRect(20, 30, 300, 200)) << "a card's window stays";
        EXPECT_EQ(liveFrame(elsewhere), CGRect(20, 30, 300, 200)) << "another panel's window";

        EXPECT_TRUE(monitor().isWindowBeingProgrammaticallyResized(first));
        EXPECT_TRUE(monitor().isWindowBeingProgrammaticallyResized(second));
        EXPECT_FALSE(monitor().isWindowBeingProgrammaticallyResized(carded));
        EXPECT_EQ(fullRedraws(), verify ? 1 : 0);
        EXPECT_EQ(PanInfo::getWindowRect(slot(1)), kLeft) << "the arrangement stays";
    }
}

TEST_F(PanelFittingTest, RefusingWindowWidensAndCentresTheRow) {
    desktop().setMinimumWindowSize(kEditor, CGSize(472, 0));
    const uint32_t wide = windowIn(slot(1), kEditor);
    const uint32_t right = windowIn(slot(2), kViewer);

    EXPECT_EQ(monitor().resizeWindowsToPanel(slot(1), true), RWTP_ReturnCode::arrangementResized);

    EXPECT_TRUE(logged("[WinSizeMismatch] com.example.editor-2.1 requested: (277.0, 135.0, "
                       "432.0, 540.0) actual: (277.0, 135.0, 472.0, 540.0)"));
    EXPECT_TRUE(logged("[resizeWindowsToPanel] Automatically resizing arrangement"));
    // The panel took the window's width, its right neighbour moved 40 along, and the row
    // (now 926 wide) was centred in the strip 48 ... 1392 by moving it 20 back.
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), Rect(257, 135, 472, 540));
    EXPECT_EQ(PanInfo::getWindowRect(slot(2)), Rect(751, 135, 432, 540));
    EXPECT_EQ(liveFrame(wide), CGRect(257, 135, 472, 540));
    EXPECT_EQ(liveFrame(right), CGRect(751, 135, 432, 540));
    // Tracking areas follow the new rectangles.
    EXPECT_EQ(PanInfo::getPanInfo(slot(2)).getTrackingArea(qvnshared::TrackingAreas::windowArea),
              CGRect(751, 135, 432, 540));

    const qvncore::Rectangle learned = qvncore::Core::applicationMinimumSize(kEditorID);
    EXPECT_EQ(learned.width(), 472);
    EXPECT_EQ(learned.height(), 540);
    EXPECT_EQ(monitor().applicationMinimumSizes().count(kEditorID), 0u)
        << "only an application already in the table is learned locally";
    EXPECT_EQ(fullRedraws(), 1);
}

TEST_F(PanelFittingTest, LocalTableLearnsOnlySmallerWidths) {
    desktop().setMinimumWindowSize(kEditor, CGSize(472, 0));
    struct Case {
        CGSize before;
        CGSize after;
    };
    const Case cases[] = {
        {{0, 0}, {472, 0}},       // nothing learned yet; the height was not refused
        {{500, 0}, {472, 0}},     // the window went narrower than known
        {{450, 300}, {450, 300}}, // known smaller: kept
    };
    ASSERT_NE(windowIn(slot(1), kEditor), 0u);
    for (const Case& c : cases) {
        makeArrangement({kLeft, kRight});
        monitor().applicationMinimumSizes()[kEditorID] = c.before;
        monitor().resizeWindowsToPanel(slot(1), true);
        EXPECT_EQ(monitor().applicationMinimumSizes().at(kEditorID), c.after) << c.before;
    }
}

TEST_F(PanelFittingTest, EverySuccessiveRefusalIsAskedTheLastRealFrame) {
    desktop().setMinimumWindowSize(kEditor, CGSize(472, 0));
    desktop().setMinimumWindowSize(kViewer, CGSize(492, 0));
    const uint32_t first = windowIn(slot(1), kEditor);
    const uint32_t second = windowIn(slot(1), kViewer);

    EXPECT_EQ(monitor().resizeWindowsToPanel(slot(1), true), RWTP_ReturnCode::arrangementResized);
    EXPECT_TRUE(logged("[WinSizeMismatch] com.example.editor-2.1 requested: (277.0, 135.0, "
                       "432.0, 540.0) actual: (277.0, 135.0, 472.0, 540.0)"));
    EXPECT_TRUE(logged("[WinSizeMismatch] com.example.viewer-7 requested: (277.0, 135.0, "
                       "472.0, 540.0) actual: (277.0, 135.0, 492.0, 540.0)"));
    EXPECT_FALSE(logged("[resizeWindowsToPanel] Automatic arrangement resize failed"));

    // The panel grew by 60 in all and its neighbour kept the gap; the row of 946 is centred.
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), Rect(247, 135, 492, 540));
    EXPECT_EQ(PanInfo::getWindowRect(slot(2)), Rect(761, 135, 432, 540));
    EXPECT_EQ(liveFrame(first), CGRect(247, 135, 492, 540));
    EXPECT_EQ(liveFrame(second), CGRect(247, 135, 492, 540));
    EXPECT_EQ(qvncore::Core::applicationMinimumSize(kViewerID).width(), 492);
}

TEST_F(PanelFittingTest, RefusalWithoutApplicationIdentifierCountsAsFitted) {
    desktop().setMinimumWindowSize(kUninstalled, CGSize(472, 0));
    const uint32_t window = windowIn(slot(1), kUninstalled);

    EXPECT_EQ(monitor().resizeWindowsToPanel(slot(1), true), RWTP_ReturnCode::windowsFitted);
    EXPECT_FALSE(loggedStartingWith("[WinSizeMismatch]"));
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), kLeft);
    EXPECT_EQ(PanInfo::getWindowRect(slot(2)), kRight);
    EXPECT_EQ(liveFrame(window), CGRect(277, 135, 472, 540));
}

TEST_F(PanelFittingTest, UnverifiedFittingLearnsNothing) {
    desktop().setMinimumWindowSize(kEditor, CGSize(472, 0));
    windowIn(slot(1), kEditor);
    EXPECT_EQ(monitor().resizeWindowsToPanel(slot(1), false), RWTP_ReturnCode::windowsFitted);
    EXPECT_EQ(qvncore::Core::applicationMinimumSize(kEditorID).width(), 0);
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), kLeft);
}

TEST_F(PanelFittingTest, RowThatNoLongerFitsIsPutBack) {
    // 40 more for the left panel makes the row 1382 wide, wider than the strip's 1344.
    const Rect left(60, 135, 640, 540);
    const Rect right(722, 135, 660, 540);
    makeArrangement({left, right});
    desktop().setMinimumWindowSize(kEditor, CGSize(680, 0));
    const uint32_t wide = windowIn(slot(1), kEditor);
    const uint32_t other = windowIn(slot(2), kViewer);

    EXPECT_EQ(monitor().resizeWindowsToPanel(slot(1), true), RWTP_ReturnCode::arrangementResized);
    EXPECT_TRUE(logged("[resizeWindowsToPanel] Automatic arrangement resize failed"));
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), left);
    EXPECT_EQ(PanInfo::getWindowRect(slot(2)), right);
    // Every window was fitted to its restored panel again (the wide one as far as it goes).
    EXPECT_EQ(liveFrame(wide), CGRect(60, 135, 680, 540));
    EXPECT_EQ(liveFrame(other), CGRect(right));
}

TEST_F(PanelFittingTest, WindowThatCannotBeMovedIsNotTakenAsMoved) {
    desktop().setMinimumWindowSize(kEditor, CGSize(472, 0));
    const uint32_t gone = windowIn(slot(1), kEditor);
    desktop().closeWindow(gone); // still registered: the model has not heard yet

    EXPECT_EQ(monitor().resizeWindowsToPanel(slot(1), true), RWTP_ReturnCode::windowsFitted);
    EXPECT_TRUE(loggedStartingWith("[resizeWindowsToPanel] Failed to move window " +
                                   platform::formatWindowNumber(gone) +
                                   " to (277.0, 135.0, 432.0, 540.0): error "));
    EXPECT_FALSE(monitor().isWindowBeingProgrammaticallyResized(gone));
    EXPECT_EQ(qvncore::Core::applicationMinimumSize(kEditorID).width(), 0);
}

// Common on X11: the window goes to the panel but keeps its size. It has moved, so the fitter
// verifies its real frame and makes room for it.
TEST_F(PanelFittingTest, WindowThatTakesThePositionButNotTheSizeIsVerifiedAsMoved) {
    const uint32_t window = trackWindow(kEditor, CGRect(20, 30, 472, 540));
    PanInfo::addWindowID(slot(1), window);
    desktop().setRefusedAttribute(window, "AXSize");

    EXPECT_EQ(monitor().resizeWindowsToPanel(slot(1), true), RWTP_ReturnCode::arrangementResized);
    EXPECT_TRUE(monitor().isWindowBeingProgrammaticallyResized(window));
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), Rect(257, 135, 472, 540));
    EXPECT_EQ(liveFrame(window), CGRect(257, 135, 472, 540));
}

// The widening and the centring move every registered slot, also one beyond the count.
TEST_F(PanelFittingTest, WideningMovesASlotRegisteredBeyondTheCount) {
    PanInfo(0, 0, 3, true, true, Rect(1185, 135, 200, 540));
    desktop().setMinimumWindowSize(kEditor, CGSize(472, 0));
    windowIn(slot(1), kEditor);

    EXPECT_EQ(monitor().resizeWindowsToPanel(slot(1), true), RWTP_ReturnCode::arrangementResized);
    // 40 wider, then the row of three (1148 wide) centred in 48 ... 1392: 131 back.
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), Rect(146, 135, 472, 540));
    EXPECT_EQ(PanInfo::getWindowRect(slot(2)), Rect(640, 135, 432, 540));
    EXPECT_EQ(PanInfo::getWindowRect(slot(3)), Rect(1094, 135, 200, 540));
}

TEST_F(PanelFittingTest, ProgrammaticResizeMarksLastOneSecond) {
    const uint32_t window = windowIn(slot(1), kEditor);
    monitor().resizeWindowsToPanel(slot(1), false);
    advance(0.5);
    monitor().resizeWindowsToPanel(slot(1), false); // the second mark replaces the first
    advance(0.9);
    EXPECT_TRUE(monitor().isWindowBeingProgrammaticallyResized(window));
    advance(0.1);
    EXPECT_FALSE(monitor().isWindowBeingProgrammaticallyResized(window));
    EXPECT_EQ(monitor().programmaticResizeWindows().count(window), 0u) << "dropped when asked";

    const double now = platform::dispatch::now();
    auto& marks = monitor().programmaticResizeWindows();
    marks = {{1, now - 0.5}, {2, now - 1.0}, {3, now - 2.0}};
    monitor().cleanupProgrammaticResizeTracking();
    EXPECT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks.count(1), 1u);
    EXPECT_FALSE(monitor().isWindowBeingProgrammaticallyResized(0x77)) << "never marked";
}

TEST_F(PanelFittingTest, LearnsKnownSizesWhenApplicationsAppear) {
    qvncore::Core::setApplicationMinimumSize(kEditorID, 500, 400);
    monitor();
    auto post = [](QVariantMap userInfo) {
        platform::NotificationCenter::workspaceCenter().post(
            qvnshared::notifications::appCreatedNotification, {}, std::move(userInfo));
        runUntilIdle();
    };
    auto& table = monitor().applicationMinimumSizes();

    post({{"process", kEditor}});
    EXPECT_EQ(table.at(kEditorID), CGSize(500, 400));
    post({{"process", kViewer}});
    EXPECT_EQ(table.at(kViewerID), CGSize(0, 0)) << "an entry even when nothing is known";

    // An entry is taken once and never replaced from the core.
    table[kEditorID] = CGSize(1, 1);
    post({{"process", kEditor}});
    EXPECT_EQ(table.at(kEditorID), CGSize(1, 1));

    // Ignored: no process, a process of another type, pid 0, an application that is not
    // installed.
    table.clear();
    post({});
    post({{"process", QString("4300")}});
    post({{"process", 0}});
    post({{"process", kUninstalled}});
    EXPECT_TRUE(table.empty());
}

} // namespace
} // namespace quorvane::placement
