#include "platform/Dispatch.h"
#include "platform/DetachedTask.h"
#include "platform/DispatchAwaitables.h"
#include "platform/ManualClock.h"
#include "platform/RepeatingTimer.h"
#include "platform/UserDataAddSource.h"
#include "support/QuorvaneTest.h"

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace platform::dispatch;
using quorvane::testing::QuorvaneTest;

namespace {

class DispatchTest : public QuorvaneTest {};

TEST_F(DispatchTest, MainQueueRunsInOrderOnlyWhenDriven) {
    std::vector<int> order;
    MainQueue::async([&] { order.push_back(1); });
    MainQueue::async([&] {
        order.push_back(2);
        MainQueue::async([&] { order.push_back(4); }); // queued by work: still runs when idle
    });
    MainQueue::async([&] { order.push_back(3); });
    EXPECT_TRUE(order.empty());
    runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(DispatchTest, DelayedWorkRunsAtItsDueTimeInDueOrder) {
    const double start = monotonicNow();
    std::vector<std::pair<std::string, double>> fired;
    MainQueue::asyncAfter(0.3, [&] { fired.emplace_back("late", monotonicNow() - start); });
    MainQueue::asyncAfter(0.1, [&] { fired.emplace_back("early", monotonicNow() - start); });
    MainQueue::asyncAfter(0.1, [&] { fired.emplace_back("early-second", monotonicNow() - start); });

    advance(0.05);
    EXPECT_TRUE(fired.empty());
    advance(0.05);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].first, "early");
    EXPECT_EQ(fired[1].first, "early-second");
    EXPECT_NEAR(fired[0].second, 0.1, 1e-9);
    advance(1.0);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_NEAR(fired[2].second, 0.3, 1e-9); // ran at its own time, not at the end of advance
    EXPECT_NEAR(monotonicNow() - start, 1.1, 1e-9);
}

TEST_F(DispatchTest, CancelledWorkItemNeverRuns) {
    int runs = 0;
    auto item = makeWorkItem([&] { ++runs; });
    MainQueue::asyncAfter(0.05, item);
    item->cancel();
    advance(1.0);
    EXPECT_EQ(runs, 0);

    auto immediate = makeWorkItem([&] { ++runs; });
    MainQueue::async(immediate);
    immediate->cancel();
    runUntilIdle();
    EXPECT_EQ(runs, 0);
}

TEST_F(DispatchTest, RearmedDebounceLetsTheLastRequestWin) {
    WorkItemPtr pending;
    std::vector<int> ran;
    auto request = [&](int value) {
        if (pending) {
            pending->cancel();
        }
        pending = makeWorkItem([&ran, value] { ran.push_back(value); });
        MainQueue::asyncAfter(0.05, pending);
    };
    request(1);
    advance(0.03);
    request(2);
    advance(0.03);
    request(3);
    advance(0.049);
    EXPECT_TRUE(ran.empty());
    advance(0.001);
    EXPECT_EQ(ran, std::vector<int>{3});
}

TEST_F(DispatchTest, InstallingTheClockDropsWorkWhoseCapturesQueueMoreWork) {
    // Dropped work may own something that queues work as it goes, such as a finished
    // download's handle; the fixture drops it when the next test installs the clock.
    struct QueuesOnDestruction {
        ~QueuesOnDestruction() {
            MainQueue::async([] {});
        }
    };
    auto owned = std::make_shared<QueuesOnDestruction>();
    MainQueue::asyncAfter(1.0, [owned] {});
    owned.reset();
    ManualClock::install();
    EXPECT_EQ(ManualClock::pendingCount(), 0);
}

TEST_F(DispatchTest, WaitingForTheGlobalQueueWaitsForWorkStillRunning) {
    // On the live clock the work runs on a pool thread; shutdown must not pass it by.
    ManualClock::uninstall();
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished{false};
    GlobalQueue::async([&started, released, &finished] {
        started.set_value();
        released.wait();
        finished = true;
    });
    started.get_future().wait();
    EXPECT_FALSE(GlobalQueue::waitUntilIdle(0.02));
    EXPECT_FALSE(finished);
    release.set_value();
    EXPECT_TRUE(GlobalQueue::waitUntilIdle(30));
    EXPECT_TRUE(finished);
    ManualClock::install();
}

TEST_F(DispatchTest, GlobalQueueWorkRunsWhenDriven) {
    int runs = 0;
    GlobalQueue::async([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    runUntilIdle();
    EXPECT_EQ(runs, 1);
}

TEST_F(DispatchTest, UserDataAddSourceCoalescesIntoOneRunWithTheSum) {
    std::vector<uint64_t> runs;
    UserDataAddSource source([&](uint64_t value) { runs.push_back(value); });
    source.add(1);
    source.add(2);
    source.add(0);
    source.add(4);
    runUntilIdle();
    EXPECT_EQ(runs, std::vector<uint64_t>{7});
    source.add(1);
    runUntilIdle();
    EXPECT_EQ(runs, (std::vector<uint64_t>{7, 1}));

    source.add(5);
    source.cancel();
    runUntilIdle();
    EXPECT_EQ(runs.size(), 2u);
}

TEST_F(DispatchTest, RepeatingTimerFiresEveryIntervalUntilStopped) {
    int fires = 0;
    RepeatingTimer timer(3.0, [&] { ++fires; });
    timer.start();
    advance(2.9);
    EXPECT_EQ(fires, 0);
    advance(0.1);
    EXPECT_EQ(fires, 1);
    advance(6.0);
    EXPECT_EQ(fires, 3);
    timer.stop();
    advance(10.0);
    EXPECT_EQ(fires, 3);
}

TEST_F(DispatchTest, TimerDestroyedWithPendingFireDoesNotRun) {
    int fires = 0;
    {
        RepeatingTimer timer(1.0, [&] { ++fires; });
        timer.start();
    }
    advance(5.0);
    EXPECT_EQ(fires, 0);
}

TEST_F(DispatchTest, TimerDestroyedByItsOwnBlockFinishesThatRun) {
    // A view that closes itself from its animation tick destroys the timer inside the tick.
    const std::string label(64, 't'); // owns heap memory, so a freed capture shows
    std::string seen;
    std::unique_ptr<RepeatingTimer> timer;
    timer = std::make_unique<RepeatingTimer>(1.0, [&timer, &seen, label] {
        timer.reset();
        seen = label;
    });
    timer->start();
    advance(3.0);
    EXPECT_EQ(seen, label);
    EXPECT_EQ(timer, nullptr);
    EXPECT_EQ(ManualClock::pendingCount(), 0);
}

QCoro::Task<void> waitAndRecord(std::vector<std::string>* trace) {
    trace->push_back("start");
    co_await delay(0.5);
    trace->push_back("after delay");
    // A capture that owns heap memory: a double destruction would be caught here.
    const std::string prefix(64, 'g');
    auto computing = onGlobalQueue([prefix] { return prefix.size() + 42; });
    const auto value = co_await computing;
    trace->push_back("global " + std::to_string(value));
}

TEST_F(DispatchTest, CoroutinesAreDrivenByTheManualClock) {
    std::vector<std::string> trace;
    platform::startDetached(waitAndRecord(&trace), "trace");
    EXPECT_EQ(trace, std::vector<std::string>{"start"});
    advance(0.4);
    EXPECT_EQ(trace.size(), 1u);
    advance(0.1);
    runUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"start", "after delay", "global 106"}));
}

QCoro::Task<void> failOnGlobalQueue(std::string* caught) {
    auto failing = onGlobalQueue([]() -> int { throw std::runtime_error("unreadable"); });
    try {
        co_await failing;
    } catch (const std::runtime_error& error) {
        *caught = error.what();
    }
}

TEST_F(DispatchTest, GlobalQueueWorkRethrowsOnTheAwaitingSide) {
    std::string caught;
    platform::startDetached(failOnGlobalQueue(&caught), "fail");
    runUntilIdle();
    EXPECT_EQ(caught, "unreadable");
}

QCoro::Task<void> failAfterDelay() {
    co_await delay(0.1);
    throw std::runtime_error("disk full");
}

TEST_F(DispatchTest, DetachedTaskReportsAnEscapingException) {
    platform::startDetached(failAfterDelay(), "save");
    advance(0.1);
    EXPECT_TRUE(log().contains("Task 'save' failed: disk full"));
}

} // namespace
