#pragma once

// The one timed queue behind MainQueue and GlobalQueue. Internal to the dispatch layer.

#include "platform/DispatchWorkItem.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace platform::dispatch {

class DispatchScheduler : public QObject {
    Q_OBJECT
public:
    static DispatchScheduler& instance();

    void schedule(double delaySeconds, std::function<void()> block);

    double now() const;
    double monotonicNow() const;

    void useManualClock(double startTime);
    void useLiveClock();
    bool manual() const;
    void advance(double seconds);
    // Moves the manual clock on without running anything.
    void elapse(double seconds);
    void runUntilIdle();
    int pendingCount() const;
    // On the live clock, on the main thread: what the live timer would run next, now.
    void runDueLiveWork();

private:
    DispatchScheduler();

    // Times are whole nanoseconds so that delays add up exactly: a test that advances 0.03 s
    // and then 0.02 s reaches a block queued for 0.05 s.
    using Nanos = int64_t;
    using Key = std::pair<Nanos, uint64_t>;
    static Nanos toNanos(double seconds);
    Nanos elapsedLocked() const;
    bool runOneDue(Nanos upTo);
    void rearmLiveTimer();
    void dropQueued();
    void onLiveTimer();

    mutable std::mutex mutex_;
    std::map<Key, std::function<void()>> queue_;
    uint64_t sequence_ = 0;
    bool manual_ = false;
    double manualStart_ = 0;
    Nanos manualElapsed_ = 0;
    QTimer liveTimer_{this};
};

} // namespace platform::dispatch
