/*
 * Exercises the two notification buses: an observer registers under a name with a delivery mode
 * and gets a token, and a post calls the observers that match. Inline observers run on the posting
 * thread. Main-queue observers run before post() returns when the main thread posts, but wait for
 * runUntilIdle() when another thread does. The centres live in SharedInstances, so resetAll()
 * destroys them with their registrations, and a reference taken before a reset must not be used
 * after it.
 */
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "support/QuorvaneTest.h"

#include <thread>

using namespace platform;
using quorvane::testing::QuorvaneTest;

namespace {

class NotificationCenterTest : public QuorvaneTest {};

TEST_F(NotificationCenterTest, DeliversByNameWithObjectAndUserInfo) {
    auto& center = NotificationCenter::workspaceCenter();
    std::vector<Notification> seen;
    center.addObserver("qvnPanelChanged", Delivery::mainQueue,
                       [&](const Notification& n) { seen.push_back(n); });
    int all = 0;
    // An empty name matches whatever is posted on this centre, so this observer counts both posts
    // below while the named one sees a single notification.
    center.addObserver("", Delivery::inlineOnPostingThread, [&](const Notification&) { ++all; });

    center.post("qvnPanelChanged", QVariant(7), {{"srcPanelID", 3}});
    center.post("qvnRebuildPanels");

    // No runUntilIdle() is needed first, because the post came from the main thread.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "qvnPanelChanged");
    EXPECT_EQ(seen[0].object.toInt(), 7);
    EXPECT_EQ(seen[0].userInfo.value("srcPanelID").toInt(), 3);
    EXPECT_EQ(all, 2);
}

TEST_F(NotificationCenterTest, TheTwoCentresAreSeparate) {
    int onDefault = 0;
    NotificationCenter::defaultCenter().addObserver("x", Delivery::inlineOnPostingThread,
                                                    [&](const Notification&) { ++onDefault; });
    NotificationCenter::workspaceCenter().post("x");
    EXPECT_EQ(onDefault, 0);
}

TEST_F(NotificationCenterTest, RemovedObserverIsNotCalledAgain) {
    auto& center = NotificationCenter::defaultCenter();
    int calls = 0;
    auto token =
        center.addObserver("ping", Delivery::mainQueue, [&](const Notification&) { ++calls; });
    center.post("ping");
    center.removeObserver(token);
    center.post("ping");
    EXPECT_EQ(calls, 1);
}

TEST_F(NotificationCenterTest, AnObserverRemovedDuringAPostIsSkipped) {
    auto& center = NotificationCenter::defaultCenter();
    // Declared before the first observer so that its block can capture the token by reference. The
    // token is filled in by the second addObserver() and read only once the post runs.
    ObserverToken second;
    int secondCalls = 0;
    center.addObserver("ping", Delivery::inlineOnPostingThread,
                       [&](const Notification&) { center.removeObserver(second); });
    second = center.addObserver("ping", Delivery::inlineOnPostingThread,
                                [&](const Notification&) { ++secondCalls; });
    // The first observer runs first and removes the second while the post is still going through
    // its observers, so the post has to check that an observer is still registered just before
    // calling it.
    center.post("ping");
    EXPECT_EQ(secondCalls, 0);
}

TEST_F(NotificationCenterTest, PostFromAnotherThreadIsInlineOrQueuedByDeliveryMode) {
    auto& center = NotificationCenter::defaultCenter();
    // A default-constructed id belongs to no thread, so it serves as the "not called yet" value
    // for both variables.
    std::thread::id inlineThread;
    std::thread::id mainQueueThread;
    center.addObserver("bg", Delivery::inlineOnPostingThread,
                       [&](const Notification&) { inlineThread = std::this_thread::get_id(); });
    center.addObserver("bg", Delivery::mainQueue,
                       [&](const Notification&) { mainQueueThread = std::this_thread::get_id(); });

    std::thread poster([&] { center.post("bg"); });
    // Read before join(), because a joined std::thread reports the default id.
    const auto posterId = poster.get_id();
    // The join also orders the poster's write to inlineThread before the reads below, so no lock
    // is needed.
    poster.join();

    EXPECT_EQ(inlineThread, posterId);
    EXPECT_EQ(mainQueueThread, std::thread::id()); // waits for the main queue
    runUntilIdle();
    EXPECT_EQ(mainQueueThread, std::this_thread::get_id());
}

TEST_F(NotificationCenterTest, QueuedDeliveryIsDroppedWhenTheObserverIsRemovedFirst) {
    auto& center = NotificationCenter::defaultCenter();
    int calls = 0;
    auto token =
        center.addObserver("bg", Delivery::mainQueue, [&](const Notification&) { ++calls; });
    // Joining before the removal ensures that the delivery is already queued when the observer
    // goes away. The registration must therefore be checked again when the queued delivery runs,
    // not just when it is posted.
    std::thread([&] { center.post("bg"); }).join();
    center.removeObserver(token);
    runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST_F(NotificationCenterTest, ScopedObserverRemovesItself) {
    auto& center = NotificationCenter::defaultCenter();
    int calls = 0;
    {
        // The end of this block removes the observer between the two posts, which leaves one call.
        ScopedObserver scoped(center, center.addObserver("ping", Delivery::mainQueue,
                                                         [&](const Notification&) { ++calls; }));
        center.post("ping");
    }
    center.post("ping");
    EXPECT_EQ(calls, 1);
}

TEST_F(NotificationCenterTest, ScopedObserverOutlivingItsCentreLeavesItAlone) {
    // An instance older than the centre it observes is destroyed after the centre on reset.
    ScopedObserver scoped;
    {
        // The reference is kept inside this block because the reset below destroys the centre it
        // names.
        auto& center = NotificationCenter::defaultCenter();
        scoped = ScopedObserver(
            center, center.addObserver("ping", Delivery::mainQueue, [](const Notification&) {}));
    }
    SharedInstances::resetAll();
    scoped.reset(); // must not touch the destroyed centre
    int calls = 0;
    // Fetched again after the reset, which creates a new centre. The post then shows that the
    // stale ScopedObserver did no harm to it.
    auto& fresh = NotificationCenter::defaultCenter();
    fresh.addObserver("ping", Delivery::inlineOnPostingThread,
                      [&](const Notification&) { ++calls; });
    fresh.post("ping");
    EXPECT_EQ(calls, 1);
}

TEST_F(NotificationCenterTest, RemovingAnObserverMayRemoveAnotherFromTheBlocksDestructor) {
    // The block owns an object that holds its own observer on the same centre, as a view
    // model that keeps itself alive through its observer does.
    auto& center = NotificationCenter::defaultCenter();
    struct Owner {
        ScopedObserver other;
    };
    auto owner = std::make_shared<Owner>();
    int otherCalls = 0;
    owner->other =
        ScopedObserver(center, center.addObserver("ping", Delivery::inlineOnPostingThread,
                                                  [&](const Notification&) { ++otherCalls; }));
    const ObserverToken token = center.addObserver("pong", Delivery::inlineOnPostingThread,
                                                   [owner](const Notification&) {});
    // Leaves the copy captured by the "pong" block as the last owner. The Owner then dies inside
    // removeObserver(), so the centre must cope with a nested removeObserver() while it is letting
    // go of a block.
    owner.reset();
    center.removeObserver(token); // destroys the Owner, which removes "ping"
    center.post("ping");
    EXPECT_EQ(otherCalls, 0);
}

TEST_F(NotificationCenterTest, ResetGivesEmptyBuses) {
    int calls = 0;
    NotificationCenter::defaultCenter().addObserver("ping", Delivery::mainQueue,
                                                    [&](const Notification&) { ++calls; });
    SharedInstances::resetAll();
    // This call creates a new centre, which knows nothing of the observer added above.
    NotificationCenter::defaultCenter().post("ping");
    EXPECT_EQ(calls, 0);
}

} // namespace
