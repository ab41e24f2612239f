/*
 * Checks how accessibility notifications travel from a simulated desktop to an observer's
 * callback. A change to the desktop only queues a delivery; the callback runs later, when a test
 * drains the main queue or asks the notification hub for what is pending. Most tests therefore
 * create an observer, register notifications, change the desktop, drain, and then compare the
 * recorded deliveries with the expected list. The desktop and the hub are reached through shared
 * instances, while the list of deliveries belongs to the fixture.
 */
#include "platform/AXObserver.h"
#include "platform/AXConstants.h"
#include "platform/MainQueueTurn.h"
#include "platform/ManualClock.h"
#include "platform/sim/SimulatedDesktop.h"
#include "support/QuorvaneTest.h"

#include <string>
#include <thread>
#include <vector>

using namespace platform;
using platform::sim::SimApplication;
using platform::sim::SimulatedDesktop;
using platform::sim::SimWindow;
using quorvane::testing::QuorvaneTest;

namespace {

// One delivery as the callback saw it. The defaulted equality lets whole vectors be compared, so a
// check covers order and count as well as content.
struct Heard {
    uint32_t window;
    std::string notification;
    friend bool operator==(const Heard&, const Heard&) = default;
};

// GoogleTest finds this operator through the argument's namespace and prints a failed comparison
// as, say, "AXWindowMoved 7" rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const Heard& heard) {
    return os << heard.notification << " " << heard.window;
}

class AXObserverTest : public QuorvaneTest {
protected:
    // The zero in SimWindow leaves the window number to the desktop, which returns the one it
    // chose. The window starts at the origin with size 400 by 300, and later tests depend on both.
    void SetUp() override {
        QuorvaneTest::SetUp();
        desktop().addApplication(SimApplication{kPid, "com.example.editor", "Editor"});
        desktop().addApplication(SimApplication{kOtherPid, "com.example.other", "Other"});
        window = desktop().addWindow(kPid, SimWindow{0, "Notes", CGRect(0, 0, 400, 300)});
    }

    static SimulatedDesktop& desktop() { return SimulatedDesktop::shared(); }

    // The callback captures the fixture, so the observer must not outlive it; the tests keep
    // theirs in local variables. Creation is checked with EXPECT because a fatal assertion cannot
    // be used in a function that returns a value. The caller must hold the result, since dropping
    // the observer ends its deliveries.
    AXObserver observe(int32_t pid) {
        auto created = AXObserverCreate(
            pid, [this](const AXObserver&, const AXUIElement& element, const std::string& name) {
                // The element of a destroyed window no longer answers; its token still names it.
                heard.push_back({static_cast<uint32_t>(element.token()), name});
                if (renameOnMove && name == kAXWindowMovedNotification) {
                    // Cleared before the rename, so one move causes one title change however many
                    // moves follow.
                    renameOnMove = false;
                    desktop().setTitle(window, "Renamed");
                }
            });
        EXPECT_EQ(created.error, AXError::success);
        return created.value;
    }

    static constexpr int32_t kPid = 501;
    // A second process, whose windows and elements an observer of kPid must not hear or accept.
    static constexpr int32_t kOtherPid = 502;
    uint32_t window = 0;
    std::vector<Heard> heard;
    // When set, the next move heard changes the desktop from inside the callback.
    bool renameOnMove = false;
};

TEST_F(AXObserverTest, ApplicationRegistrationHearsEveryWindowThroughTheMainQueue) {
    AXObserver observer = observe(kPid);
    const AXUIElement app = AXUIElementCreateApplication(kPid);
    for (const char* name :
         {kAXWindowCreatedNotification, kAXWindowMovedNotification, kAXWindowResizedNotification,
          kAXWindowMiniaturizedNotification, kAXWindowDeminiaturizedNotification,
          kAXTitleChangedNotification, kAXUIElementDestroyedNotification}) {
        ASSERT_EQ(AXObserverAddNotification(observer, app, name), AXError::success) << name;
    }

    // Added after the registration, so the application element must also cover windows that did
    // not exist when it was registered.
    const uint32_t added = desktop().addWindow(kPid, SimWindow{0, "New", CGRect(0, 0, 50, 50)});
    desktop().moveWindow(window, CGPoint(5, 5));
    desktop().resizeWindow(window, CGSize(10, 10));
    desktop().setMinimized(window, true);
    desktop().setMinimized(window, false);
    desktop().setTitle(window, "Renamed");
    // This window is already gone when its notifications are delivered, yet both its creation and
    // its destruction are expected under its number.
    desktop().closeWindow(added);
    EXPECT_TRUE(heard.empty()) << "deliveries wait for the main queue";

    runUntilIdle();
    EXPECT_EQ(heard, (std::vector<Heard>{{added, "AXWindowCreated"},
                                         {window, "AXWindowMoved"},
                                         {window, "AXWindowResized"},
                                         {window, "AXWindowMiniaturized"},
                                         {window, "AXWindowDeminiaturized"},
                                         {window, "AXTitleChanged"},
                                         {added, "AXUIElementDestroyed"}}));
}

// A backend that has taken in its events makes the queued deliveries at once, in the order of
// the posts; what the callbacks cause meanwhile waits for the main queue, and nothing is
// delivered twice. With the manual clock the test's clock decides, as for all main-queue work.
TEST_F(AXObserverTest, DeliveriesMadeAtOnceKeepTheirOrderAndAreNotMadeAgain) {
    AXObserver observer = observe(kPid);
    const AXUIElement app = AXUIElementCreateApplication(kPid);
    for (const char* name :
         {kAXWindowMovedNotification, kAXWindowResizedNotification, kAXTitleChangedNotification}) {
        ASSERT_EQ(AXObserverAddNotification(observer, app, name), AXError::success) << name;
    }
    desktop().moveWindow(window, CGPoint(1, 1));
    // While the manual clock is installed this call delivers nothing, and the move stays queued
    // for runUntilIdle, which delivers it once.
    AXNotificationHub::shared().deliverPending();
    EXPECT_TRUE(heard.empty()) << "the manual clock decides";
    runUntilIdle();
    ASSERT_EQ(heard.size(), 1u);
    heard.clear();

    // The live clock; Qt's event loop never runs here, so only this test makes deliveries.
    platform::dispatch::ManualClock::uninstall();
    // Set only now, because the move in the first half would have used it up.
    renameOnMove = true;
    desktop().moveWindow(window, CGPoint(5, 5));
    desktop().resizeWindow(window, CGSize(10, 10));
    // The move's callback renames the window during this call. That title change is posted after
    // the resize and is left for the queue, so two entries are expected here and not three.
    AXNotificationHub::shared().deliverPending();
    EXPECT_EQ(heard, (std::vector<Heard>{{window, "AXWindowMoved"}, {window, "AXWindowResized"}}));

    // The main queue's own turn must skip the two deliveries already made. It adds only the title
    // change, giving three entries rather than five.
    platform::dispatch::runDueMainQueueWork();
    EXPECT_EQ(heard, (std::vector<Heard>{{window, "AXWindowMoved"},
                                         {window, "AXWindowResized"},
                                         {window, "AXTitleChanged"}}));

    // Off the main thread nothing is delivered.
    desktop().moveWindow(window, CGPoint(6, 6));
    // Joining first makes sure the other thread's attempt has ended before the list is read. The
    // move remains queued, so the count stays at three until the main thread takes it and makes it
    // four.
    std::thread([] { AXNotificationHub::shared().deliverPending(); }).join();
    EXPECT_EQ(heard.size(), 3u);
    platform::dispatch::runDueMainQueueWork();
    EXPECT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard.back(), (Heard{window, "AXWindowMoved"}));
}

TEST_F(AXObserverTest, OnlyRegisteredNotificationsElementsAndProcessesAreHeard) {
    const uint32_t second = desktop().addWindow(kPid, SimWindow{0, "Second", CGRect(0, 0, 9, 9)});
    const uint32_t foreign = desktop().addWindow(kOtherPid, SimWindow{0, "F", CGRect(0, 0, 9, 9)});
    AXObserver observer = observe(kPid);
    // Registers on the window's own element instead of the application's, which narrows what is
    // heard to this one window.
    ASSERT_EQ(AXObserverAddNotification(observer, desktop().windowElement(window),
                                        kAXWindowMovedNotification),
              AXError::success);

    desktop().moveWindow(window, CGPoint(1, 1));  // heard
    desktop().resizeWindow(window, CGSize(1, 1)); // not registered
    desktop().moveWindow(second, CGPoint(1, 1));  // another window
    desktop().moveWindow(foreign, CGPoint(1, 1)); // another process
    desktop().moveWindow(window, CGPoint(1, 1));  // no change, no notification
    runUntilIdle();

    EXPECT_EQ(heard, (std::vector<Heard>{{window, "AXWindowMoved"}}));
}

// Each part queues a move and then takes away something the delivery depends on, so the condition
// has to hold at delivery and not just when the move was posted. Every move uses a new position,
// because moving to the current one would post nothing.
TEST_F(AXObserverTest, NothingQueuedIsDeliveredAfterTheRegistrationObserverOrPermissionGoes) {
    const AXUIElement app = AXUIElementCreateApplication(kPid);
    AXObserver removed = observe(kPid);
    ASSERT_EQ(AXObserverAddNotification(removed, app, kAXWindowMovedNotification),
              AXError::success);
    desktop().moveWindow(window, CGPoint(1, 1));
    EXPECT_EQ(AXObserverRemoveNotification(removed, app, kAXWindowMovedNotification),
              AXError::success);
    runUntilIdle();
    EXPECT_TRUE(heard.empty());

    {
        // The observer is destroyed at the end of this block while its move is still queued.
        AXObserver dropped = observe(kPid);
        ASSERT_EQ(AXObserverAddNotification(dropped, app, kAXWindowMovedNotification),
                  AXError::success);
        desktop().moveWindow(window, CGPoint(2, 2));
    }
    runUntilIdle();
    EXPECT_TRUE(heard.empty());

    AXObserver kept = observe(kPid);
    ASSERT_EQ(AXObserverAddNotification(kept, app, kAXWindowMovedNotification), AXError::success);
    desktop().moveWindow(window, CGPoint(3, 3));
    // Permission goes after the move was posted and before the queue runs.
    desktop().setAccessibilityTrusted(false);
    runUntilIdle();
    EXPECT_TRUE(heard.empty());

    // The registration survives the loss of permission, so the next move is heard without
    // registering again. The single entry also shows that the move to (3, 3) does not turn up
    // late.
    desktop().setAccessibilityTrusted(true);
    desktop().moveWindow(window, CGPoint(4, 4));
    runUntilIdle();
    EXPECT_EQ(heard, (std::vector<Heard>{{window, "AXWindowMoved"}}));
}

TEST_F(AXObserverTest, WritesThroughAccessibilityAreAnnouncedLikeUserChanges) {
    AXObserver observer = observe(kPid);
    const AXUIElement app = AXUIElementCreateApplication(kPid);
    AXObserverAddNotification(observer, app, kAXWindowMovedNotification);
    AXObserverAddNotification(observer, app, kAXWindowResizedNotification);
    // Equal to the window's present size, so the write of 100 by 100 below is raised to 400 by 300
    // and changes nothing, while 500 by 300 does change the width.
    desktop().setMinimumWindowSize(kPid, CGSize(400, 300));
    const AXUIElement element = desktop().windowElement(window);

    AXUIElementSetAttributeValue(element, kAXPositionAttribute, CGPoint(30, 40));
    // Refused: the window already has its minimum size, so nothing changes and nothing is said.
    AXUIElementSetAttributeValue(element, kAXSizeAttribute, CGSize(100, 100));
    AXUIElementSetAttributeValue(element, kAXSizeAttribute, CGSize(500, 300));
    runUntilIdle();

    EXPECT_EQ(heard, (std::vector<Heard>{{window, "AXWindowMoved"}, {window, "AXWindowResized"}}));
}

TEST_F(AXObserverTest, WindowsChangedOnAnotherThreadWhileRegistrationsChange) {
    // The window scan and socket work may change the desktop off the main thread; the
    // observer's registrations change on the main thread meanwhile.
    AXObserver observer = observe(kPid);
    const AXUIElement app = AXUIElementCreateApplication(kPid);
    const AXUIElement element = desktop().windowElement(window);
    ASSERT_EQ(AXObserverAddNotification(observer, app, kAXWindowMovedNotification),
              AXError::success);
    // Each round moves the window to a new place. Counting from 1 matters, as the window starts at
    // (0, 0) and a move there would post nothing, leaving 1999 deliveries.
    constexpr int kRounds = 2000;
    std::thread mover([&] {
        for (int i = 1; i <= kRounds; ++i) {
            desktop().moveWindow(window, CGPoint(i, i));
        }
    });
    // Adds and removes a registration on the window element while the one on the application
    // element stays. No title changes, so this loop may neither add a delivery nor lose a move.
    for (int i = 0; i < kRounds; ++i) {
        AXObserverAddNotification(observer, element, kAXTitleChangedNotification);
        AXObserverRemoveNotification(observer, element, kAXTitleChangedNotification);
    }
    // All moves must be posted before the queue is drained, or the count could fall short. Moves
    // are not merged, hence one delivery for each round.
    mover.join();
    runUntilIdle();
    EXPECT_EQ(heard.size(), static_cast<size_t>(kRounds));
}

TEST_F(AXObserverTest, CreationAndRegistrationErrors) {
    auto callback = [](const AXObserver&, const AXUIElement&, const std::string&) {
    };
    EXPECT_EQ(AXObserverCreate(0, callback).error, AXError::illegalArgument);
    EXPECT_EQ(AXObserverCreate(kPid, nullptr).error, AXError::illegalArgument);

    desktop().setObserverCreationFails(kPid, true);
    const auto failed = AXObserverCreate(kPid, callback);
    EXPECT_EQ(failed.error, AXError::failure);
    EXPECT_FALSE(failed.value);
    // Must be undone before observe is called, which expects creation to succeed.
    desktop().setObserverCreationFails(kPid, false);

    AXObserver observer = observe(kPid);
    const AXUIElement app = AXUIElementCreateApplication(kPid);
    EXPECT_EQ(observer.processID(), kPid);
    EXPECT_EQ(AXObserverAddNotification(AXObserver(), app, kAXWindowMovedNotification),
              AXError::invalidUIElementObserver);
    EXPECT_EQ(AXObserverAddNotification(observer, app, "AXMenuOpened"),
              AXError::notificationUnsupported);
    // The element has to belong to the process the observer was created for.
    EXPECT_EQ(AXObserverAddNotification(observer, AXUIElementCreateApplication(kOtherPid),
                                        kAXWindowMovedNotification),
              AXError::illegalArgument);
    EXPECT_EQ(AXObserverAddNotification(observer, app, kAXWindowMovedNotification),
              AXError::success);
    // The same observer, element and name a second time is an error and not a silent success.
    EXPECT_EQ(AXObserverAddNotification(observer, app, kAXWindowMovedNotification),
              AXError::notificationAlreadyRegistered);
    EXPECT_EQ(AXObserverRemoveNotification(observer, app, kAXWindowResizedNotification),
              AXError::notificationNotRegistered);

    // Comes last because the calls above need permission. The resize notification was not
    // registered before, so the error can only come from the missing permission.
    desktop().setAccessibilityTrusted(false);
    EXPECT_EQ(AXObserverCreate(kPid, callback).error, AXError::apiDisabled);
    EXPECT_EQ(AXObserverAddNotification(observer, app, kAXWindowResizedNotification),
              AXError::apiDisabled);
}

} // namespace
