// Window placement with the whole tracking chain: applications launch and open windows on the
// simulated desktop, the accessibility observer registers them, the puller places them, the
// fitting widens the row for windows that refuse their panel's size, the screen changes, and
// quitting puts every window back where it was.

#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/WindowSuckManager.h"
#include "platform/InstalledApplications.h"
#include "qvncore/Core.h"

#include "WindowTrackingTest.h"

namespace quorvane::testing {
namespace {

namespace names = qvnshared::notifications;
using qvnshared::Rect;

constexpr int32_t kEditor = 5001;
constexpr int32_t kViewer = 5002;
// The standard two-panel row of the 1440 x 900 screen.
const Rect kLeft(277, 135, 432, 540);
const Rect kRight(731, 135, 432, 540);

class PlacementEndToEndTest : public WindowTrackingTest {
protected:
    void SetUp() override {
        WindowTrackingTest::SetUp();
        PanelResizeMonitor::shared();
        WindowSuckManager::shared();
        launch(kEditor, "com.example.editor", "Editor");
        launch(kViewer, "com.example.viewer", "Viewer");
    }

    static void quit() {
        platform::NotificationCenter::workspaceCenter().post(names::restoreOriginalNotification);
    }
};

TEST_F(PlacementEndToEndTest, OpenedWindowsAreFittedIntoThePanelTheyOverlapMost) {
    makeArrangement({kLeft, kRight});
    const CGRect overRight(800, 300, 300, 200);
    // 432 over the left panel and 19 over the right one.
    const CGRect mostlyLeft(250, 100, 500, 300);
    const CGRect loose(20, 700, 200, 150);

    const uint32_t right = open(kEditor, overRight);
    const uint32_t left = open(kViewer, mostlyLeft);
    const uint32_t elsewhere = open(kViewer, loose);

    EXPECT_EQ(PanInfo::getWindowID(slot(2)), right);
    EXPECT_EQ(PanInfo::getWindowID(slot(1)), left);
    EXPECT_EQ(liveFrame(right), CGRect(kRight));
    EXPECT_EQ(liveFrame(left), CGRect(kLeft));
    EXPECT_EQ(WinInfo::getRect(right), CGRect(kRight)) << "the registry follows the move";
    EXPECT_EQ(liveFrame(elsewhere), loose);
    EXPECT_EQ(bus().count(names::panelChangedNotification), 2);

    // Quitting restores every window before the post returns.
    quit();
    EXPECT_EQ(liveFrame(right), overRight);
    EXPECT_EQ(liveFrame(left), mostlyLeft);
    EXPECT_EQ(liveFrame(elsewhere), loose);
}

TEST_F(PlacementEndToEndTest, NewArrangementPullsWindowsInAndMakesRoomForRefusingOnes) {
    platform::InstalledApplications::shared().install(
        {"com.example.editor", "/Applications/Editor", {{"CFBundleShortVersionString", "3"}}});
    desktop().setMinimumWindowSize(kEditor, CGSize(472, 0));
    const CGRect wideFrame(300, 200, 500, 400);
    const CGRect rightFrame(900, 200, 200, 300);
    const uint32_t wide = open(kEditor, wideFrame);
    const uint32_t other = open(kViewer, rightFrame);
    EXPECT_EQ(liveFrame(wide), wideFrame) << "no panels yet";

    makeArrangement({kLeft, kRight});
    platform::NotificationCenter::workspaceCenter().post(names::panelArrangementNotification);
    runUntilIdle();

    // The editor cannot be narrower than 472: its panel took that width, the right panel moved
    // along, and the row was centred again.
    EXPECT_EQ(PanInfo::getWindowRect(slot(1)), Rect(257, 135, 472, 540));
    EXPECT_EQ(PanInfo::getWindowRect(slot(2)), Rect(751, 135, 432, 540));
    EXPECT_EQ(liveFrame(wide), CGRect(257, 135, 472, 540));
    EXPECT_EQ(liveFrame(other), CGRect(751, 135, 432, 540));
    EXPECT_EQ(qvncore::Core::applicationMinimumSize("com.example.editor-3").width(), 472);
    // One rebuild from the pass that moved windows; the pass it caused moved nothing.
    EXPECT_EQ(bus().count(names::rebuildPanelsNotification), 1);

    quit();
    EXPECT_EQ(liveFrame(wide), wideFrame);
    EXPECT_EQ(liveFrame(other), rightFrame);
}

TEST_F(PlacementEndToEndTest, ScreenChangeMovesPlacedWindowsAndQuittingStillRestoresThem) {
    makeArrangement({kLeft, kRight});
    const CGRect frame(800, 300, 300, 200);
    const uint32_t window = open(kEditor, frame);
    ASSERT_EQ(PanInfo::getWindowID(slot(2)), window);

    desktop().setDisplays(
        {platform::sim::SimDisplay{1, CGRect(0, 0, 1512, 982), CGRect(0, 0, 1512, 950)}});
    runUntilIdle();
    EXPECT_EQ(liveFrame(window), CGRect(767, 147, 453, 589));
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), window);

    quit();
    EXPECT_EQ(liveFrame(window), frame);
}

TEST_F(PlacementEndToEndTest, ClosedAndTerminatedWindowsLeaveThePanels) {
    makeArrangement({kLeft, kRight});
    const uint32_t closed = open(kEditor, CGRect(800, 300, 300, 200));
    const uint32_t ended = open(kViewer, CGRect(300, 200, 200, 200));
    ASSERT_EQ(PanInfo::getWindowID(slot(2)), closed);
    ASSERT_EQ(PanInfo::getWindowID(slot(1)), ended);

    desktop().closeWindow(closed);
    runUntilIdle();
    EXPECT_FALSE(WinInfo::doesExist(closed));
    EXPECT_TRUE(PanInfo::getTray(slot(2)).empty());

    desktop().terminateApplication(kViewer);
    runUntilIdle();
    EXPECT_FALSE(WinInfo::doesExist(ended));
    EXPECT_TRUE(PanInfo::getTray(slot(1)).empty());

    // A new window takes the freed panel.
    const uint32_t next = open(kEditor, CGRect(800, 300, 300, 200));
    EXPECT_EQ(PanInfo::getWindowID(slot(2)), next);
    EXPECT_EQ(liveFrame(next), CGRect(kRight));
}

} // namespace
} // namespace quorvane::testing
