/*
 * Changes the simulated desktop directly and reads the outcome back through the platform calls for
 * applications, windows, shareable content and screens, so both sides must agree on one state. The
 * fixture listens on the workspace centre and records what is posted in `posted`, in order and
 * before the posting call returns. An application has to be added before its windows, because
 * addWindow() refuses a pid that is not running.
 */
#include "platform/sim/SimulatedDesktop.h"
#include "platform/Desktop.h"
#include "platform/NSScreen.h"
#include "platform/NotificationCenter.h"
#include "platform/SCShareableContent.h"
#include "platform/SharedInstances.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "support/QuorvaneTest.h"

#include <string>
#include <vector>

using namespace platform;
using platform::sim::SimApplication;
using platform::sim::SimDisplay;
using platform::sim::SimulatedDesktop;
using platform::sim::SimWindow;
using quorvane::testing::QuorvaneTest;

namespace {

// One recorded workspace notification, comparable as a whole so that a test can check a full
// sequence at once. A notification without an application is recorded with pid 0 and an empty
// bundle.
struct Posted {
    std::string name;
    int32_t pid;
    std::string bundle;
    friend bool operator==(const Posted&, const Posted&) = default;
};

// Lets a failed comparison print readable entries instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Posted& posted) {
    return os << posted.name << " " << posted.pid << " " << posted.bundle;
}

class SimulatedDesktopTest : public QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        // The empty name catches whatever is posted on the workspace centre, and inline delivery
        // means that tests can read `posted` without running the event loop.
        NotificationCenter::workspaceCenter().addObserver(
            "", Delivery::inlineOnPostingThread, [this](const Notification& n) {
                const auto app = Workspace::application(n.userInfo);
                posted.push_back({n.name, app ? app->processIdentifier() : 0,
                                  app ? app->bundleIdentifier().value_or("") : ""});
            });
    }

    // Looked up on each call, so that no test holds a reference across a resetAll().
    static SimulatedDesktop& desktop() { return SimulatedDesktop::shared(); }

    // Returns the window numbers in the order the list gives them, front to back, which is the
    // order the stacking tests compare.
    static std::vector<uint32_t> listed(CGWindowListOption option) {
        std::vector<uint32_t> numbers;
        const auto list = CGWindowListCopyWindowInfo(option, kCGNullWindowID);
        for (const CGWindowInfo& info : *list) {
            numbers.push_back(info.number);
        }
        return numbers;
    }

    std::vector<Posted> posted;
};

TEST_F(SimulatedDesktopTest, TheDefaultBackendIsAFreshSimulatedDesktop) {
    EXPECT_EQ(&Desktop::backend(), &desktop());
    EXPECT_TRUE(Workspace::runningApplications().empty());
    EXPECT_TRUE(listed(CGWindowListOption::all).empty());
}

TEST_F(SimulatedDesktopTest, ASetBackendTakesTheCallsUntilTheNextReset) {
    SimulatedDesktop other;
    // Pid 42 exists on this desktop alone, so finding it below proves that the lookup went to the
    // backend that was set.
    other.addApplication(SimApplication{42, "com.example.other", "Other"});
    Desktop::setBackend(&other);
    EXPECT_EQ(&Desktop::backend(), &other);
    EXPECT_TRUE(RunningApplication::withProcessIdentifier(42).has_value());

    // The backend was set by pointer to a local, so this reset also stops it from pointing at
    // `other` once the test returns.
    platform::SharedInstances::resetAll();
    EXPECT_EQ(&Desktop::backend(), &desktop());
    EXPECT_FALSE(RunningApplication::withProcessIdentifier(42).has_value());
}

TEST_F(SimulatedDesktopTest, ApplicationLifecyclePostsWorkspaceNotificationsWithTheApplication) {
    // Adds an application as already running: nothing is posted, so pid 10 does not appear in the
    // expected sequence.
    desktop().addApplication(SimApplication{10, "com.example.early", "Early"});
    ASSERT_TRUE(desktop().launchApplication(SimApplication{11, "com.example.late", "Late"}));
    // Pid 11 is taken, so the launch is refused and posts nothing.
    EXPECT_FALSE(desktop().launchApplication(SimApplication{11, "com.example.dup", "Dup"}));

    auto late = RunningApplication::withProcessIdentifier(11);
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->localizedName(), "Late");
    EXPECT_TRUE(late->activate());
    EXPECT_TRUE(late->isActive());
    // Hiding also takes away the active state. It adds no entry to the sequence below, which goes
    // from the activation straight to the unhide.
    EXPECT_TRUE(late->hide());
    EXPECT_TRUE(late->isHidden());
    EXPECT_FALSE(late->isActive());
    EXPECT_TRUE(late->unhide());
    EXPECT_TRUE(late->unhide()); // already visible: accepted, nothing posted
    EXPECT_TRUE(late->terminate());
    // The handle outlives its application: it reports the termination, and a later activate()
    // returns false without posting.
    EXPECT_TRUE(late->isTerminated());
    EXPECT_FALSE(late->activate());

    EXPECT_EQ(posted,
              (std::vector<Posted>{
                  {"NSWorkspaceDidLaunchApplicationNotification", 11, "com.example.late"},
                  {"NSWorkspaceDidActivateApplicationNotification", 11, "com.example.late"},
                  {"NSWorkspaceDidUnhideApplicationNotification", 11, "com.example.late"},
                  {"NSWorkspaceDidTerminateApplicationNotification", 11, "com.example.late"}}));
    ASSERT_EQ(Workspace::runningApplications().size(), 1u);
    EXPECT_EQ(Workspace::runningApplications()[0].processIdentifier(), 10);
}

TEST_F(SimulatedDesktopTest, TerminatingAnApplicationTakesItsWindowsAndOnlyThose) {
    desktop().addApplication(SimApplication{10, "com.example.a", "A"});
    desktop().addApplication(SimApplication{20, "com.example.b", "B"});
    // A window number of 0 asks the desktop to pick one. The windows of the two applications are
    // added alternately, so termination has to select by owner and cannot just drop a neighbouring
    // run.
    const uint32_t a1 = desktop().addWindow(10, SimWindow{0, "a1", CGRect(0, 0, 9, 9)});
    const uint32_t b1 = desktop().addWindow(20, SimWindow{0, "b1", CGRect(0, 0, 9, 9)});
    const uint32_t a2 = desktop().addWindow(10, SimWindow{0, "a2", CGRect(0, 0, 9, 9)});
    desktop().activateApplication(10);
    // Taken while the window exists, to check that an element held across the termination turns
    // invalid.
    const AXUIElement element = desktop().windowElement(a1);

    ASSERT_TRUE(desktop().terminateApplication(10));

    EXPECT_EQ(listed(CGWindowListOption::all), std::vector<uint32_t>{b1});
    EXPECT_FALSE(desktop().window(a2).has_value());
    EXPECT_EQ(AXUIElementGetWindow(element).error, AXError::invalidUIElement);
    // A handle made from the pid alone, to check that the active state set above did not survive
    // the termination.
    EXPECT_FALSE(RunningApplication(10, {}, {}).isActive());
    // The notification still carries the bundle identifier, although the application is gone by
    // now.
    EXPECT_EQ(posted.back(),
              (Posted{"NSWorkspaceDidTerminateApplicationNotification", 10, "com.example.a"}));
}

TEST_F(SimulatedDesktopTest, WindowListIsFrontToBackByLayerAndOnScreenLeavesOutHiddenWindows) {
    desktop().addApplication(SimApplication{10, "com.example.a", "A"});
    desktop().addApplication(SimApplication{20, "com.example.b", "B"});
    const uint32_t a1 = desktop().addWindow(10, SimWindow{0, "a1", CGRect(0, 0, 9, 9)});
    SimWindow panel{0, "menu", CGRect(0, 0, 9, 9)};
    // The layer outranks the order of adding: the menu stays first although a2 and b1 come later.
    // Within a layer the newest window is in front, which gives b1, a2, a1.
    panel.layer = 25;
    const uint32_t menu = desktop().addWindow(20, panel);
    const uint32_t a2 = desktop().addWindow(10, SimWindow{0, "a2", CGRect(0, 0, 9, 9)});
    const uint32_t b1 = desktop().addWindow(20, SimWindow{0, "b1", CGRect(0, 0, 9, 9)});

    EXPECT_EQ(listed(CGWindowListOption::all), (std::vector<uint32_t>{menu, b1, a2, a1}));

    // All windows of pid 10 pass b1 and keep their own order, a2 before a1. The menu stays first
    // because activation does not cross layers.
    desktop().activateApplication(10, RunningApplication::ActivationOption::activateAllWindows);
    EXPECT_EQ(listed(CGWindowListOption::all), (std::vector<uint32_t>{menu, a2, a1, b1}));
    // The order is now menu, b1, a2, a1. The plain activation that follows moves a2 alone, so a1
    // stays behind b1.
    desktop().bringToFront(b1);
    desktop().activateApplication(10); // only A's frontmost window comes forward
    EXPECT_EQ(listed(CGWindowListOption::all), (std::vector<uint32_t>{menu, a2, b1, a1}));

    desktop().setMinimized(a2, true);
    // Pid 20 owns both the menu and b1. With a2 minimized as well, a1 is the one window of the
    // four left on screen.
    desktop().hideApplication(20);
    EXPECT_EQ(listed(CGWindowListOption::onScreenOnly), std::vector<uint32_t>{a1});
    const auto all = *CGWindowListCopyWindowInfo(CGWindowListOption::all, kCGNullWindowID);
    EXPECT_EQ(all.size(), 4u);
    // The hidden menu keeps its place at the front of the full list and is merely marked as off
    // screen.
    EXPECT_EQ(all[0].ownerName, "B");
    EXPECT_FALSE(all[0].isOnscreen);
}

TEST_F(SimulatedDesktopTest, AWindowRestoredFromTheDockComesBackInFront) {
    desktop().addApplication(SimApplication{10, "com.example.a", "A"});
    const uint32_t first = desktop().addWindow(10, SimWindow{0, "first", CGRect(0, 0, 9, 9)});
    const uint32_t second = desktop().addWindow(10, SimWindow{0, "second", CGRect(0, 0, 9, 9)});
    desktop().setMinimized(first, true);
    // Minimizing does not change the stacking: `second` was already in front as the newer window.
    // The restore below is what moves `first` ahead.
    EXPECT_EQ(listed(CGWindowListOption::all), (std::vector<uint32_t>{second, first}));

    desktop().setMinimized(first, false);
    EXPECT_EQ(listed(CGWindowListOption::all), (std::vector<uint32_t>{first, second}));
}

TEST_F(SimulatedDesktopTest, ShareableContentNamesOwnersAndIncludesMinimizedWindows) {
    desktop().addApplication(SimApplication{10, "com.example.a", "A"});
    // An application with neither bundle identifier nor name. Its windows still report an owner,
    // whose bundle identifier reads as an empty string.
    desktop().addApplication(SimApplication{30, std::nullopt, std::nullopt});
    const uint32_t a1 = desktop().addWindow(10, SimWindow{0, "a1", CGRect(5, 6, 70, 80)});
    const uint32_t bare = desktop().addWindow(30, SimWindow{0, "", CGRect(0, 0, 1, 1)});
    desktop().setMinimized(a1, true);

    const auto all = SCShareableContent::getShareableContent(false, false);
    ASSERT_TRUE(all.content.has_value());
    ASSERT_EQ(all.content->windows.size(), 2u);
    // The list is front to back, so a1, the older window, comes after `bare`.
    const SCWindow& first = all.content->windows[1];
    EXPECT_EQ(first.windowID, a1);
    EXPECT_EQ(first.frame, CGRect(5, 6, 70, 80));
    EXPECT_EQ(first.title, "a1");
    EXPECT_FALSE(first.isOnScreen);
    ASSERT_TRUE(first.owningApplication.has_value());
    EXPECT_EQ(first.owningApplication->bundleIdentifier, "com.example.a");
    EXPECT_EQ(all.content->windows[0].owningApplication->bundleIdentifier, "");
    EXPECT_EQ(all.content->displays.size(), 1u);

    // A window with no owner at all, unlike the nameless application above: owningApplication is
    // absent, and the accessibility side offers no element for it.
    const uint32_t menuBar = desktop().addOwnerlessWindow(SimWindow{0, "", CGRect(0, 0, 1440, 25)});
    const auto withMenuBar = SCShareableContent::getShareableContent(false, false);
    ASSERT_EQ(withMenuBar.content->windows.size(), 3u);
    EXPECT_EQ(withMenuBar.content->windows[0].windowID, menuBar);
    EXPECT_FALSE(withMenuBar.content->windows[0].owningApplication.has_value());
    EXPECT_TRUE(desktop().windowElement(menuBar).isNull());
    // Building an element by hand with pid 0 does not get around that, since an ownerless window
    // does not count as belonging to pid 0.
    EXPECT_EQ(AXUIElementGetWindow(AXUIElement::window(0, menuBar)).error,
              AXError::invalidUIElement);
    // Closed before the next query, where it would otherwise be a second window on screen.
    desktop().closeWindow(menuBar);

    // The second argument limits the result to windows on screen, which drops the minimized a1.
    const auto onScreen = SCShareableContent::getShareableContent(false, true);
    ASSERT_EQ(onScreen.content->windows.size(), 1u);
    EXPECT_EQ(onScreen.content->windows[0].windowID, bare);

    desktop().setScreenRecordingAllowed(false);
    EXPECT_FALSE(CGPreflightScreenCaptureAccess());
    const auto denied = SCShareableContent::getShareableContent(false, false);
    // Denied access gives no content plus an error text, so a caller can tell it from a desktop
    // without windows.
    EXPECT_FALSE(denied.content.has_value());
    EXPECT_FALSE(denied.error.empty());
}

TEST_F(SimulatedDesktopTest, ScreensUseBottomLeftFramesAndAChangeIsAnnounced) {
    const auto initial = NSScreen::main();
    ASSERT_TRUE(initial.has_value());
    EXPECT_EQ(initial->frame, CGRect(0, 0, 1440, 900));
    // 25 points are missing at the top. With the origin at the bottom left that shortens the
    // height from 900 to 875 and leaves y at 0.
    EXPECT_EQ(initial->visibleFrame, CGRect(0, 0, 1440, 875));

    int changes = 0;
    NotificationCenter::defaultCenter().addObserver(
        NSApplicationDidChangeScreenParametersNotification, Delivery::inlineOnPostingThread,
        [&](const Notification&) { ++changes; });
    // A second display above the primary one, its top edge 600 points above the primary's.
    desktop().setDisplays({SimDisplay{7, CGRect(0, 0, 1512, 982), CGRect(0, 0, 1512, 950)},
                           SimDisplay{8, CGRect(0, -600, 800, 600), {}}});
    EXPECT_EQ(changes, 1);

    const auto screens = NSScreen::screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(NSScreen::main()->displayID, 7u);
    // The y axis is flipped around the height of the primary display: 982 - (-600 + 600) = 982, so
    // the second display starts right at the primary's top edge. CGDisplayBounds() below keeps the
    // top-left form with y = -600.
    EXPECT_EQ(screens[1].frame, CGRect(0, 982, 800, 600));
    // The second display was given an empty visible frame, which falls back to its full frame.
    EXPECT_EQ(screens[1].visibleFrame, screens[1].frame);
    EXPECT_EQ(CGGetActiveDisplayList(), (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(CGDisplayBounds(8), CGRect(0, -600, 800, 600));
    // An unknown display gives the zero rect, not the null one.
    EXPECT_EQ(CGDisplayBounds(99), CGRect::zero());

    desktop().setMainDisplay(std::nullopt);
    EXPECT_FALSE(NSScreen::main().has_value());
    desktop().setDisplays({});
    EXPECT_TRUE(NSScreen::screens().empty());
    // Up from 1: setMainDisplay() and setDisplays() together announce a single change here.
    EXPECT_EQ(changes, 2);
}

TEST_F(SimulatedDesktopTest, WindowNumbersAreUniqueAndAnApplicationMustBeRunning) {
    desktop().addApplication(SimApplication{10, "com.example.a", "A"});
    // 0 is the failure result as well as the request for a picked number, so it cannot be the
    // number of a real window.
    EXPECT_EQ(desktop().addWindow(99, SimWindow{0, "orphan", CGRect(0, 0, 9, 9)}), 0u);
    EXPECT_EQ(desktop().addWindow(10, SimWindow{100, "given", CGRect(0, 0, 9, 9)}), 100u);
    // A number already in use is refused, not replaced by another one.
    EXPECT_EQ(desktop().addWindow(10, SimWindow{100, "taken", CGRect(0, 0, 9, 9)}), 0u);
    // The picked number steps over the one already given.
    EXPECT_EQ(desktop().addWindow(10, SimWindow{0, "picked", CGRect(0, 0, 9, 9)}), 101u);
}

} // namespace
