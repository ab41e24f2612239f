#include "platform/DispatchScheduler.h"

#include "platform/BlockingWait.h"
#include "platform/Dispatch.h"
#include "platform/MainQueueTurn.h"
#include "platform/ManualClock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace platform::dispatch {

namespace {
int64_t steadyNanos() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The global queue's own threads, apart from Qt's global pool: Qt's raster engine splits a large
// fill of the main thread over that pool and waits for every part, so behind a queue of file
// work there (a galleryful of thumbnails) one paint of the main thread waited for whole decodes.
QThreadPool& globalQueuePool() {
    static QThreadPool pool;
    return pool;
}
} // namespace

DispatchScheduler& DispatchScheduler::instance() {
    // Deliberately outside SharedInstances: resetting instances must not drop the queue that
    // their destructors may still post to.
    static DispatchScheduler* scheduler = new DispatchScheduler();
    return *scheduler;
}

DispatchScheduler::DispatchScheduler() {
    liveTimer_.setSingleShot(true);
    connect(&liveTimer_, &QTimer::timeout, this, &DispatchScheduler::onLiveTimer);
    if (auto* app = QCoreApplication::instance()) {
        moveToThread(app->thread());
    }
}

DispatchScheduler::Nanos DispatchScheduler::toNanos(double seconds) {
    if (!(seconds > 0)) {
        return 0; // negative and NaN delays mean "as soon as possible"
    }
    // About 292 years; anything longer is "never" for a desktop session.
    return seconds >= 9.0e9 ? INT64_MAX / 2 : static_cast<Nanos>(std::llround(seconds * 1e9));
}

DispatchScheduler::Nanos DispatchScheduler::elapsedLocked() const {
    return manual_ ? manualElapsed_ : steadyNanos();
}

double DispatchScheduler::now() const {
    std::lock_guard lock(mutex_);
    return manual_ ? manualStart_ + static_cast<double>(manualElapsed_) / 1e9 : wallSeconds();
}

double DispatchScheduler::monotonicNow() const {
    std::lock_guard lock(mutex_);
    return static_cast<double>(elapsedLocked()) / 1e9;
}

void DispatchScheduler::schedule(double delaySeconds, std::function<void()> block) {
    const Nanos delay = toNanos(delaySeconds);
    bool live = false;
    {
        std::lock_guard lock(mutex_);
        queue_.emplace(Key{elapsedLocked() + delay, sequence_++}, std::move(block));
        live = !manual_;
    }
    if (live) {
        // The timer belongs to the main thread; posting the re-arm also wakes the event loop
        // when the work comes from another thread.
        QMetaObject::invokeMethod(this, &DispatchScheduler::rearmLiveTimer, Qt::QueuedConnection);
    }
}

bool DispatchScheduler::runOneDue(Nanos upTo) {
    std::function<void()> block;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty() || queue_.begin()->first.first > upTo) {
            return false;
        }
        auto node = queue_.extract(queue_.begin());
        if (manual_ && node.key().first > manualElapsed_) {
            manualElapsed_ = node.key().first;
        }
        block = std::move(node.mapped());
    }
    block();
    return true;
}

void DispatchScheduler::rearmLiveTimer() {
    Nanos next = 0;
    {
        std::lock_guard lock(mutex_);
        if (manual_ || queue_.empty()) {
            liveTimer_.stop();
            return;
        }
        next = queue_.begin()->first.first;
    }
    const Nanos waitNanos = std::max<Nanos>(0, next - steadyNanos());
    const Nanos waitMs = std::min<Nanos>((waitNanos + 999'999) / 1'000'000, 2'000'000'000);
    liveTimer_.start(static_cast<int>(waitMs));
}

void DispatchScheduler::runDueLiveWork() {
    if (manual() || !isMainThread()) {
        return;
    }
    onLiveTimer();
}

void DispatchScheduler::onLiveTimer() {
    const Nanos upTo = steadyNanos();
    // Work queued by this round for "now" waits for the next round, so a block that keeps
    // re-queuing itself cannot starve the event loop.
    int budget = 0;
    {
        std::lock_guard lock(mutex_);
        budget = static_cast<int>(queue_.size());
    }
    while (budget-- > 0 && !manual() && runOneDue(upTo)) {
    }
    rearmLiveTimer();
}

void DispatchScheduler::useManualClock(double startTime) {
    {
        std::lock_guard lock(mutex_);
        manual_ = true;
        manualStart_ = startTime;
        manualElapsed_ = 0;
        liveTimer_.stop();
    }
    dropQueued();
}

void DispatchScheduler::useLiveClock() {
    {
        std::lock_guard lock(mutex_);
        manual_ = false;
    }
    dropQueued();
}

void DispatchScheduler::dropQueued() {
    // Blocks are destroyed outside the lock, since what they capture may queue work from its
    // destructor; that work is dropped as well.
    for (;;) {
        std::map<Key, std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                return;
            }
            dropped.swap(queue_);
        }
    }
}

bool DispatchScheduler::manual() const {
    std::lock_guard lock(mutex_);
    return manual_;
}

void DispatchScheduler::advance(double seconds) {
    Nanos target = 0;
    {
        std::lock_guard lock(mutex_);
        target = manualElapsed_ + toNanos(seconds);
    }
    while (runOneDue(target)) {
    }
    {
        std::lock_guard lock(mutex_);
        manualElapsed_ = std::max(manualElapsed_, target);
    }
}

void DispatchScheduler::elapse(double seconds) {
    std::lock_guard lock(mutex_);
    manualElapsed_ += toNanos(seconds);
}

void DispatchScheduler::runUntilIdle() {
    Nanos current = 0;
    {
        std::lock_guard lock(mutex_);
        current = manualElapsed_;
    }
    while (runOneDue(current)) {
    }
}

int DispatchScheduler::pendingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(queue_.size());
}

// MARK: - Public entry points

double now() {
    return DispatchScheduler::instance().now();
}

double monotonicNow() {
    return DispatchScheduler::instance().monotonicNow();
}

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void MainQueue::async(std::function<void()> block) {
    DispatchScheduler::instance().schedule(0, std::move(block));
}

void MainQueue::async(WorkItemPtr item) {
    DispatchScheduler::instance().schedule(0, [item = std::move(item)] { item->perform(); });
}

void runDueMainQueueWork() {
    DispatchScheduler::instance().runDueLiveWork();
}

void MainQueue::asyncAfter(double seconds, std::function<void()> block) {
    DispatchScheduler::instance().schedule(seconds, std::move(block));
}

void MainQueue::asyncAfter(double seconds, WorkItemPtr item) {
    DispatchScheduler::instance().schedule(seconds, [item = std::move(item)] { item->perform(); });
}

void GlobalQueue::async(std::function<void()> block) {
    auto& scheduler = DispatchScheduler::instance();
    if (scheduler.manual()) {
        scheduler.schedule(0, std::move(block));
        return;
    }
    globalQueuePool().start(std::move(block));
}

void blockFor(double seconds) {
    auto& scheduler = DispatchScheduler::instance();
    if (scheduler.manual()) {
        scheduler.elapse(seconds);
        return;
    }
    if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

bool GlobalQueue::waitUntilIdle(double timeoutSeconds) {
    if (DispatchScheduler::instance().manual()) {
        return true;
    }
    const double milliseconds = std::clamp(timeoutSeconds * 1000.0, 0.0, 3600.0 * 1000.0);
    return globalQueuePool().waitForDone(static_cast<int>(milliseconds));
}

void ManualClock::install(double startTime) {
    DispatchScheduler::instance().useManualClock(startTime);
}

void ManualClock::uninstall() {
    DispatchScheduler::instance().useLiveClock();
}

bool ManualClock::isInstalled() {
    return DispatchScheduler::instance().manual();
}

void ManualClock::advance(double seconds) {
    DispatchScheduler::instance().advance(seconds);
}

void ManualClock::runUntilIdle() {
    DispatchScheduler::instance().runUntilIdle();
}

int ManualClock::pendingCount() {
    return DispatchScheduler::instance().pendingCount();
}

} // namespace platform::dispatch
