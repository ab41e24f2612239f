/*
 * Exercises how applications and windows of a simulated desktop reach the AppInfo, WinInfo and
 * PanInfo registries, and which posts and redraw requests follow. A test changes the desktop, lets
 * the resulting events run with runUntilIdle, or moves time on with advance, and then compares the
 * registries with the posts recorded by the bus and the calls recorded by the background. The
 * registries are global state keyed by process, window and panel id. Opening windows leaves posts
 * behind too, so tests that count them clear the records just before the step they measure.
 */
#include "WindowTrackingTest.h"

#include "Utilities/ApplicationIdentity.h"
#include "platform/AXConstants.h"
#include "platform/Workspace.h"
#include "qvncore/FeatureFlags.h"

#include <gmock/gmock.h>

namespace quorvane::testing {
namespace {

namespace names = qvnshared::notifications;
using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class AccessibilityTest : public WindowTrackingTest {};

TEST_F(AccessibilityTest, LaunchRegistersTheApplicationAndItsNewWindows) {
    launch(501, "com.example.editor", "Editor");

    EXPECT_TRUE(AppInfo::doesExist(501));
    EXPECT_EQ(AppInfo::getBundle(501), "com.example.editor");
    EXPECT_TRUE(accessibility().observedProcesses().contains(501));
    // Stops the test when the post is missing, because front() on the next line needs an element
    // to read.
    ASSERT_EQ(bus().count(names::appCreatedNotification), 1);
    EXPECT_EQ(bus().posts.front().userInfo.value("process").value<int32_t>(), 501);

    // The fractional position and width are deliberate: WinInfo has to keep them exactly, while
    // the panel checked below gets whole numbers.
    const uint32_t window = open(501, CGRect(100.25, 80, 640.5, 480), "Notes");

    ASSERT_TRUE(WinInfo::doesExist(window));
    EXPECT_EQ(WinInfo::getTitle(window), "Notes");
    EXPECT_EQ(WinInfo::getRect(window), CGRect(100.25, 80, 640.5, 480));
    EXPECT_EQ(WinInfo::getProcessID(window), 501);
    // The window's own panel holds the integral frame and is neither visible nor resizable.
    ASSERT_TRUE(PanInfo::doesExist(ownPanel(window)));
    // The frame grows outwards to whole units: the left edge 100.25 goes down to 100 and the right
    // edge 100.25 + 640.5 = 740.75 goes up to 741, which gives the width 641.
    EXPECT_EQ(PanInfo::getWindowRect(ownPanel(window)), qvnshared::Rect(100, 80, 641, 480));
    EXPECT_FALSE(PanInfo::isVisible(ownPanel(window)));
    EXPECT_FALSE(PanInfo::isArrangement(ownPanel(window)));
    EXPECT_THAT(bus().windows(names::windowCreatedNotification), ElementsAre(window));
}

// Applications may announce a window again that is already tracked; one that sits in an
// arrangement panel must stay linked to it, or quitting would leave it at the panel's size.
TEST_F(AccessibilityTest, RepeatedCreationOfAnArrangedWindowKeepsItInItsPanel) {
    launch(501);
    const CGRect original(10, 20, 300, 200);
    const uint32_t window = open(501, original);
    makeArrangement({qvnshared::Rect(40, 60, 600, 700)});
    // The move must succeed for the rest to mean anything: it takes the window out of its own
    // panel and links it to slot 1, which leaves a changed frame to restore later.
    ASSERT_TRUE(
        accessibility().movePanel(ownPanel(window), slot(1), std::nullopt, true, true, false));
    bus().clear();

    // Calls the callback directly with the element of the window that already exists, so the same
    // window is announced a second time without a new one being opened.
    Accessibility::observerCallback(platform::AXObserver(), desktop().windowElement(window),
                                    platform::kAXWindowCreatedNotification);

    // Registering the window afresh would give it its own panel again and lose the link to slot 1,
    // so both sides of the link are checked.
    EXPECT_EQ(WinInfo::getPanelID(window), slot(1));
    EXPECT_FALSE(PanInfo::doesExist(ownPanel(window)));
    EXPECT_THAT(bus().windows(names::windowCreatedNotification), ElementsAre(window));
    // The frame is read straight after the post with no event turn between, so the restore has to
    // happen while the post is being delivered. Getting 300 x 200 at (10, 20) back shows that the
    // original frame outlived the repeated announcement.
    platform::NotificationCenter::workspaceCenter().post(names::restoreOriginalNotification);
    EXPECT_EQ(liveFrame(window), original);
}

// A failed attempt must not mark the process as observed, or the later attempt would be skipped
// and its windows would go unheard. A successful one must mark it, so that a further call adds no
// second observer.
TEST_F(AccessibilityTest, ApplicationIsObservedOnceAndRetriedAfterAFailedObserver) {
    desktop().addApplication({601, "com.example.mail", "Mail"});
    desktop().setObserverCreationFails(601, true);
    // The lookup yields an optional that is dereferenced unchecked, so the application has to be
    // added to the desktop first.
    const auto app = *platform::RunningApplication::withProcessIdentifier(601);

    accessibility().monitorApplication(app);
    EXPECT_FALSE(accessibility().observedProcesses().contains(601));
    EXPECT_THAT(accessibility().activeObservers(), IsEmpty());

    desktop().setObserverCreationFails(601, false);
    accessibility().monitorApplication(app);
    // The repeated call is the point here: the count below stays at one observer rather than two.
    accessibility().monitorApplication(app);
    EXPECT_TRUE(accessibility().observedProcesses().contains(601));
    EXPECT_EQ(accessibility().activeObservers().size(), 1u);

    // The retried observer really hears the application's windows.
    AppInfo(601, "com.example.mail", "Mail");
    const uint32_t window = open(601, CGRect(0, 0, 300, 200));
    EXPECT_TRUE(WinInfo::doesExist(window));
}

// One kind of window that must be left out of the registries. The label also becomes the end of
// the test's name, so it has to be unique and free of spaces and punctuation; a subrole of nullopt
// stands for a window that reports none.
struct IgnoredWindowCase {
    const char* label;
    const char* bundle;
    CGSize size;
    std::optional<std::string> subrole;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label in failure
// messages; without it the struct would be shown as raw bytes.
void PrintTo(const IgnoredWindowCase& c, std::ostream* os) {
    *os << c.label;
}

// Takes WithParamInterface rather than TestWithParam, because the latter brings in ::testing::Test
// as a base once more, next to the one inherited through AccessibilityTest.
class IgnoredWindowTest : public AccessibilityTest,
                          public ::testing::WithParamInterface<IgnoredWindowCase> {};

TEST_P(IgnoredWindowTest, IsNeitherRegisteredNorAnnounced) {
    const IgnoredWindowCase& c = GetParam();
    launch(700, c.bundle, "Some App");
    platform::sim::SimWindow window;
    window.frame = CGRect(CGPoint(50, 50), c.size);
    window.subrole = c.subrole;
    // The window is added through the desktop directly because the case needs control over its
    // subrole, and the number is kept so that its absence can be checked under the same id.
    const uint32_t number = desktop().addWindow(700, window);
    runUntilIdle();

    EXPECT_FALSE(WinInfo::doesExist(number));
    EXPECT_FALSE(PanInfo::doesExist(ownPanel(number)));
    EXPECT_EQ(bus().count(names::windowCreatedNotification), 0);
}

// Each row departs from an acceptable window in one respect, such as the subrole or one side of
// the size, so a failing row points at the condition that let it through. The lambda turns a label
// into the name's ending, as in Windows/IgnoredWindowTest.IsNeitherRegisteredNorAnnounced/Dialog.
INSTANTIATE_TEST_SUITE_P(
    Windows, IgnoredWindowTest,
    ::testing::Values(
        IgnoredWindowCase{"OwnApplication", kBundleIdentifier, CGSize(400, 300),
                          "AXStandardWindow"},
        IgnoredWindowCase{"Dialog", "com.example.editor", CGSize(400, 300), "AXDialog"},
        IgnoredWindowCase{"NoSubrole", "com.example.editor", CGSize(400, 300), std::nullopt},
        IgnoredWindowCase{"ZeroWidth", "com.example.editor", CGSize(0, 300), "AXStandardWindow"},
        IgnoredWindowCase{"ZeroHeight", "com.example.editor", CGSize(400, 0), "AXStandardWindow"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(AccessibilityTest, ApplicationWithoutBundleIdentifierIsIgnored) {
    // The result is unused: the call stands before the launch so that the tracking object is
    // already there when the launch is announced.
    accessibility();
    desktop().launchApplication({710, std::nullopt, "Helper"});
    runUntilIdle();
    EXPECT_FALSE(AppInfo::doesExist(710));
    EXPECT_FALSE(accessibility().observedProcesses().contains(710));
    EXPECT_EQ(bus().count(names::appCreatedNotification), 0);
}

// A burst of moves reaches listeners as one post once the window is still.
TEST_F(AccessibilityTest, MoveBurstOfArrangedWindowIsPostedOnceAfterFiftyMilliseconds) {
    launch(501);
    const uint32_t window = open(501, CGRect(100, 100, 400, 300));
    makeArrangement({qvnshared::Rect(0, 0, 700, 800)});
    // Being linked to an arrangement slot is what gives this window the 50 ms wait; a loose window
    // is posted after 10 ms.
    PanInfo::setWindowID(slot(1), window);
    bus().clear();

    // The moves come 20 ms apart, less than the 50 ms wait, so each one has to restart it. A wait
    // counted from the first move would run out inside this loop, which lasts 200 ms.
    for (int i = 1; i <= 10; ++i) {
        desktop().moveWindow(window, CGPoint(100 + i, 100));
        advance(0.02);
    }
    // The registry follows each move at once; the post alone is held back. The last position is
    // 100 + 10 = 110.
    EXPECT_EQ(WinInfo::getRect(window).origin, CGPoint(110, 100));
    // 20 ms after the last move: still waiting.
    EXPECT_EQ(bus().count(names::windowMovedNotification), 0);
    // Time since the last move: 20 ms from the loop plus 29 ms makes 49 ms, still short of the
    // wait. The further 2 ms make 51 ms and release the post.
    advance(0.029);
    EXPECT_EQ(bus().count(names::windowMovedNotification), 0);
    advance(0.002);
    EXPECT_THAT(bus().windows(names::windowMovedNotification), ElementsAre(window));
    EXPECT_TRUE(accessibility().pendingMoveEvents().empty());
    // A full second more shows that the nine earlier moves left no timers behind that would post
    // later.
    advance(1);
    EXPECT_EQ(bus().count(names::windowMovedNotification), 1);
}

// For a window outside the arrangement, the panel frame has to move along with the registered
// frame, and that happens on delivery of the event, before the delayed post goes out.
TEST_F(AccessibilityTest, MoveOfLooseWindowFollowsItsOwnPanelAndIsPostedAfterTenMilliseconds) {
    launch(501);
    const uint32_t window = open(501, CGRect(100, 100, 400, 300));
    bus().clear();

    desktop().moveWindow(window, CGPoint(220.5, 40));
    runUntilIdle();
    EXPECT_EQ(WinInfo::getRect(window), CGRect(220.5, 40, 400, 300));
    // Rounded outwards again: 220.5 goes down to 220 and the right edge 620.5 up to 621, so the
    // panel is 401 wide although the window is 400.
    EXPECT_EQ(PanInfo::getWindowRect(ownPanel(window)), qvnshared::Rect(220, 40, 401, 300));
    advance(0.009);
    EXPECT_EQ(bus().count(names::windowMovedNotification), 0);
    // 9 ms plus 1 ms reaches the 10 ms wait exactly, so the post is due at the limit and not just
    // after it.
    advance(0.001);
    EXPECT_THAT(bus().windows(names::windowMovedNotification), ElementsAre(window));
}

TEST_F(AccessibilityTest, MoveOfUnregisteredWindowChangesNothingButIsPosted) {
    launch(501);
    const uint32_t window = open(501, CGRect(100, 100, 400, 300));
    // Drops the registry entry while the window stays on the desktop, so its move still arrives
    // but finds nothing to update. The move must not bring the entry back.
    WinInfo::eraseContainerEntry(window);
    bus().clear();

    desktop().moveWindow(window, CGPoint(5, 5));
    advance(0.01);
    EXPECT_FALSE(WinInfo::doesExist(window));
    EXPECT_THAT(bus().windows(names::windowMovedNotification), ElementsAre(window));
}

TEST_F(AccessibilityTest, ResizeWithinTheMoveDelayCancelsTheMovePost) {
    launch(501);
    const uint32_t window = open(501, CGRect(100, 100, 400, 300));
    bus().clear();

    desktop().moveWindow(window, CGPoint(150, 120));
    // The move has to be delivered first, so that its post is already waiting when the resize
    // arrives; otherwise there would be nothing to cancel. No time is advanced here, which keeps
    // the resize inside the 10 ms.
    runUntilIdle();
    desktop().resizeWindow(window, CGSize(500, 350));
    runUntilIdle();
    advance(1);

    // The registered frame combines both events: the origin from the move and the size from the
    // resize. Cancelling the post must not undo the move itself.
    EXPECT_EQ(WinInfo::getRect(window), CGRect(150, 120, 500, 350));
    EXPECT_THAT(bus().windows(names::windowResizedNotification), ElementsAre(window));
    EXPECT_EQ(bus().count(names::windowMovedNotification), 0);
    EXPECT_TRUE(accessibility().pendingMoveEvents().empty());
}

TEST_F(AccessibilityTest, MinimizeAndRestorePostWithoutChangingTheRegistry) {
    launch(501);
    const uint32_t window = open(501, CGRect(100, 100, 400, 300));
    bus().clear();

    desktop().setMinimized(window, true);
    runUntilIdle();
    desktop().setMinimized(window, false);
    runUntilIdle();

    // Compares the whole list of posts, so an extra post or a swapped order fails too.
    EXPECT_THAT(bus().names(), ElementsAre(names::windowMinimizedNotification,
                                           names::windowUnminimizedNotification));
    EXPECT_THAT(bus().windows(names::windowMinimizedNotification), ElementsAre(window));
    EXPECT_EQ(WinInfo::getRect(window), CGRect(100, 100, 400, 300));
}

// Notifications that arrive after their window is gone name no window; nothing may be posted
// for window 0.
TEST_F(AccessibilityTest, NotificationsOfAWindowGoneBeforeDeliveryPostNoWindowZero) {
    launch(501);
    const uint32_t window = open(501, CGRect(100, 100, 400, 300));
    bus().clear();

    // None of these events is delivered until runUntilIdle below, and by then the window is closed
    // and its element no longer leads to a window number.
    desktop().setMinimized(window, true);
    desktop().setMinimized(window, false);
    desktop().resizeWindow(window, CGSize(10, 10));
    desktop().closeWindow(window);
    runUntilIdle();
    advance(1);

    for (const auto& post : bus().posts) {
        // The default of 1 lets posts that carry no window pass. Without it a missing key would
        // also read as 0 and be mistaken for a post about window 0.
        EXPECT_NE(post.userInfo.value("window", 1u).value<uint32_t>(), 0u) << post.name;
    }
    EXPECT_EQ(bus().count(names::windowMinimizedNotification), 0);
    EXPECT_EQ(bus().count(names::windowResizedNotification), 0);
}

TEST_F(AccessibilityTest, TitleChangeRedrawsPanelsOnlyForWindowsShownInThem) {
    launch(501);
    const uint32_t inSlot = open(501, CGRect(0, 0, 300, 300));
    const uint32_t inTray = open(501, CGRect(10, 0, 300, 300));
    const uint32_t loose = open(501, CGRect(20, 0, 300, 300));
    makeArrangement({qvnshared::Rect(0, 0, 500, 800), qvnshared::Rect(520, 0, 500, 800)});
    PanInfo::setWindowID(slot(1), inSlot);
    PanInfo::addWindowID(slot(2), inTray);

    struct Case {
        uint32_t window;
        int redraws;
    };
    // The title is stored in all three cases, but a redraw is due just for the window in a slot
    // and the one in a tray. The recorded calls are cleared in each round so that a redraw is not
    // counted twice.
    for (const Case& c : {Case{loose, 0}, Case{inTray, 1}, Case{inSlot, 1}}) {
        background().calls.clear();
        desktop().setTitle(c.window, "Renamed " + std::to_string(c.window));
        runUntilIdle();
        EXPECT_EQ(WinInfo::getTitle(c.window), "Renamed " + std::to_string(c.window));
        EXPECT_EQ(background().count("requestPanelRedraw"), c.redraws) << c.window;
    }
}

TEST_F(AccessibilityTest, TitleChangeOfAnElementThatIsNotAWindowChangesNothing) {
    launch(501);
    platform::sim::SimWindow sheet;
    sheet.frame = CGRect(0, 0, 200, 100);
    sheet.title = "Sheet";
    // The role is what sets this element apart: its title change must be refused even though its
    // number is in the registry.
    sheet.role = "AXSheet";
    const uint32_t window = desktop().addWindow(501, sheet);
    runUntilIdle();
    // Registered by hand and shown in a panel, so a wrongly accepted change would show.
    WinInfo(window, "Sheet", 0, 501, "com.example.editor", "Editor", sheet.frame);
    makeArrangement({qvnshared::Rect(0, 0, 500, 800)});
    PanInfo::setWindowID(slot(1), window);
    background().calls.clear();

    desktop().setTitle(window, "Changed");
    runUntilIdle();
    EXPECT_EQ(WinInfo::getTitle(window), "Sheet");
    EXPECT_EQ(background().count("requestPanelRedraw"), 0);
}

// The second application shows that the clean-up goes by process: its window stays while both
// windows of 501 go, together with their own panels.
TEST_F(AccessibilityTest, TerminationErasesTheApplicationsWindowsAndPostsNothing) {
    launch(501);
    launch(502, "com.example.mail", "Mail");
    const uint32_t first = open(501, CGRect(0, 0, 300, 300));
    const uint32_t second = open(501, CGRect(50, 0, 300, 300));
    const uint32_t other = open(502, CGRect(0, 0, 300, 300));
    bus().clear();

    desktop().terminateApplication(501);
    runUntilIdle();

    EXPECT_FALSE(AppInfo::doesExist(501));
    EXPECT_FALSE(WinInfo::doesExist(first));
    EXPECT_FALSE(WinInfo::doesExist(second));
    EXPECT_FALSE(PanInfo::doesExist(ownPanel(first)));
    EXPECT_TRUE(WinInfo::doesExist(other));
    EXPECT_THAT(bus().posts, IsEmpty());
    // Loose windows are not drawn by the desktop layer.
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 0);
}

TEST_F(AccessibilityTest, TerminationOfAnArrangedWindowsApplicationRedrawsTheDesktopLayer) {
    launch(501);
    const uint32_t window = open(501, CGRect(0, 0, 300, 300));
    makeArrangement({qvnshared::Rect(0, 0, 500, 800)});
    // Puts the window in the tray, so its loss changes what the desktop layer shows. That is why
    // one full redraw is expected here and none for loose windows.
    PanInfo::addWindowID(slot(1), window);

    desktop().terminateApplication(501);
    runUntilIdle();

    EXPECT_THAT(PanInfo::getTray(slot(1)), IsEmpty());
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 1);
}

// A pid handed to a new process after the old one ended must be observed again.
TEST_F(AccessibilityTest, TerminationReleasesTheObserverSoAReusedPidIsObserved) {
    launch(501);
    open(501, CGRect(0, 0, 300, 300));
    desktop().terminateApplication(501);
    runUntilIdle();
    EXPECT_FALSE(accessibility().observedProcesses().contains(501));
    EXPECT_THAT(accessibility().activeObservers(), IsEmpty());

    launch(501, "com.example.viewer", "Viewer");
    const uint32_t window = open(501, CGRect(0, 0, 200, 200), "Photo");

    ASSERT_TRUE(WinInfo::doesExist(window));
    // The bundle tells the two processes apart: the old application's data under the same pid must
    // not leak into the new window's entry.
    EXPECT_EQ(WinInfo::getWinInfo(window).bundle, "com.example.viewer");
    EXPECT_EQ(accessibility().activeObservers().size(), 1u);
}

// The launch is handled a turn later; an application that is gone by then is not registered,
// and its pid stays free for the next process.
TEST_F(AccessibilityTest, ApplicationThatEndsBeforeItsLaunchIsHandledLeavesNoTrace) {
    accessibility();
    desktop().launchApplication({501, "com.example.editor", "Editor"});
    desktop().terminateApplication(501);
    runUntilIdle();
    EXPECT_FALSE(AppInfo::doesExist(501));
    EXPECT_FALSE(accessibility().observedProcesses().contains(501));
    EXPECT_EQ(bus().count(names::appCreatedNotification), 0);

    // Launching under the same pid again shows that the skipped launch did not leave it marked as
    // observed.
    launch(501, "com.example.viewer", "Viewer");
    const uint32_t window = open(501, CGRect(0, 0, 200, 200));
    EXPECT_TRUE(WinInfo::doesExist(window));
}

TEST_F(AccessibilityTest, ObserverOfAProcessThatIsGoneDoesNotCountAsObserving) {
    desktop().addApplication({501, "com.example.editor", "Editor"});
    // The handle has to be fetched while the process is alive, since the lookup is dereferenced
    // unchecked. Ending the process afterwards leaves a handle to something that is gone, which is
    // the case under test.
    const auto app = *platform::RunningApplication::withProcessIdentifier(501);
    desktop().terminateApplication(501);

    accessibility().monitorApplication(app);

    EXPECT_FALSE(accessibility().observedProcesses().contains(501));
    EXPECT_THAT(accessibility().activeObservers(), IsEmpty());
}

TEST_F(AccessibilityTest, ActivationAndUnhideBringTheFocusedWindowToFront) {
    launch(501);
    launch(502, "com.example.mail", "Mail");
    const uint32_t editor = open(501, CGRect(0, 0, 300, 300));
    const uint32_t mail = open(502, CGRect(0, 0, 300, 300));
    // Puts the editor behind first; otherwise activating it could pass without changing the order.
    WinInfo::bringToFront(mail);
    ASSERT_LT(WinInfo::getZOrder(editor), WinInfo::getZOrder(mail));
    bus().clear();

    desktop().activateApplication(501);
    runUntilIdle();
    EXPECT_GT(WinInfo::getZOrder(editor), WinInfo::getZOrder(mail));

    desktop().hideApplication(502);
    desktop().unhideApplication(502);
    runUntilIdle();
    EXPECT_GT(WinInfo::getZOrder(mail), WinInfo::getZOrder(editor));
    // Reordering is silent: neither activation nor unhiding may put a post on the bus.
    EXPECT_THAT(bus().posts, IsEmpty());
}

TEST_F(AccessibilityTest, ClosedWindowIsDroppedByARescanAndThePanelsRedrawn) {
    launch(501);
    const uint32_t closed = open(501, CGRect(0, 0, 300, 300));
    // A second window of the same process shows that closing one does not take its siblings along.
    const uint32_t kept = open(501, CGRect(50, 0, 300, 300));
    background().calls.clear();

    desktop().closeWindow(closed);
    runUntilIdle();

    EXPECT_FALSE(WinInfo::doesExist(closed));
    EXPECT_TRUE(WinInfo::doesExist(kept));
    EXPECT_EQ(background().count("requestPanelRedraw"), 1);
}

// A closed window that the registry knows is taken out by itself: the other windows stay as they
// are, and no scan lists every window again (a scan announces every application it lists).
TEST_F(AccessibilityTest, ClosedRegisteredWindowIsDroppedWithoutAScan) {
    launch(501);
    launch(502, "com.example.viewer", "Viewer");
    const uint32_t closed = open(501, CGRect(0, 0, 300, 300));
    const uint32_t kept = open(501, CGRect(50, 0, 300, 300));
    const uint32_t other = open(502, CGRect(100, 0, 300, 300));
    // The two launches have posted application notices already. They must be gone before the
    // close, because a count of zero is what proves that no scan ran.
    bus().posts.clear();
    background().calls.clear();

    desktop().closeWindow(closed);
    runUntilIdle();

    EXPECT_THAT(WinInfo::getAllKeys(), UnorderedElementsAre(kept, other));
    EXPECT_EQ(bus().count(names::appCreatedNotification), 0);
    EXPECT_EQ(bus().count(names::windowsHaveChangedNotification), 1);
    EXPECT_EQ(background().count("requestPanelRedraw"), 1);
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 0);
}

// The desktop layer draws cut-outs and overlap markers for the windows in the panels, so a
// closed window that was shown there needs the whole layer redrawn, a loose one does not.
TEST_F(AccessibilityTest, ClosingAWindowShownInAPanelRedrawsTheWholeDesktopLayer) {
    launch(501);
    const uint32_t loose = open(501, CGRect(0, 0, 300, 300));
    const uint32_t main = open(501, CGRect(50, 0, 300, 300));
    const uint32_t trayed = open(501, CGRect(100, 0, 300, 300));
    makeArrangement({qvnshared::Rect(0, 0, 500, 800), qvnshared::Rect(520, 0, 500, 800)});
    PanInfo::setWindowID(slot(1), main);
    PanInfo::addWindowID(slot(2), trayed);
    background().calls.clear();

    desktop().closeWindow(loose);
    runUntilIdle();
    EXPECT_EQ(background().count("requestPanelRedraw"), 1);
    EXPECT_EQ(background().count("requestFullRedraw(true)"), 0);

    // Covers both places a panel can hold a window, the slot itself and the tray. Either one asks
    // for the panel redraw and for the full one.
    for (const uint32_t shown : {main, trayed}) {
        background().calls.clear();
        desktop().closeWindow(shown);
        runUntilIdle();
        EXPECT_FALSE(WinInfo::doesExist(shown));
        EXPECT_EQ(background().count("requestPanelRedraw"), 1) << shown;
        EXPECT_EQ(background().count("requestFullRedraw(true)"), 1) << shown;
    }
}

TEST_F(AccessibilityTest, FailedRescanAfterAClosedWindowIsLoggedAndKeepsTheRegistry) {
    launch(501);
    const uint32_t closed = open(501, CGRect(0, 0, 300, 300));
    // Withdrawn once the window is tracked, so that there is an entry the failed scan must leave
    // alone.
    desktop().setScreenRecordingAllowed(false);
    background().calls.clear();
    // Has to exist before the close is delivered to catch the message. The check at the end
    // accepts exactly one line, with the failure's reason after the prefix.
    SystemLogCapture systemLog;

    desktop().closeWindow(closed);
    runUntilIdle();

    EXPECT_TRUE(WinInfo::doesExist(closed));
    EXPECT_EQ(background().count("requestPanelRedraw"), 0);
    EXPECT_THAT(systemLog.lines,
                ElementsAre("[AX-DESTROY] Failed to scan for apps and windows: The "
                            "screen-recording permission is not granted"));
}

TEST_F(AccessibilityTest, WithDesktopPanelsDisabledWorkspaceEventsAndRequestsHaveNoEffect) {
    // Set before the launch, so that neither the launch nor what follows is acted on.
    qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                           qvncore::FeatureFlag::State::hidden);
    launch(501);
    EXPECT_FALSE(AppInfo::doesExist(501));
    EXPECT_FALSE(accessibility().observedProcesses().contains(501));

    // Registered by hand, the model is left alone by termination and requests alike.
    AppInfo(501, "com.example.editor", "Editor");
    // Constructing the temporary is what enters the window in the registry; the object itself is
    // not needed afterwards.
    WinInfo(900, "Kept", 0, 501, "com.example.editor", "Editor", CGRect(0, 0, 10, 10));
    makeArrangement({qvnshared::Rect(0, 0, 500, 800)});
    // With the feature on, this request would put window 900 in the tray of slot 1, which is why
    // the tray is expected to be empty below.
    platform::NotificationCenter::workspaceCenter().post(
        names::addWindowToTrayNotification, {},
        {{"panelID", QVariant::fromValue<qlonglong>(slot(1))}, {"windowID", 900u}});
    desktop().terminateApplication(501);
    runUntilIdle();

    EXPECT_TRUE(AppInfo::doesExist(501));
    EXPECT_TRUE(WinInfo::doesExist(900));
    EXPECT_THAT(PanInfo::getTray(slot(1)), IsEmpty());
}

} // namespace
} // namespace quorvane::testing
