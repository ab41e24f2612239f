#pragma once

// A timer on the main queue that fires every `interval` seconds until stopped or destroyed.

#include "platform/DispatchWorkItem.h"

#include <functional>

namespace platform::dispatch {

class RepeatingTimer {
public:
    RepeatingTimer(double intervalSeconds, std::function<void()> block);
    ~RepeatingTimer();

    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    // Fires first one interval from now; starting a running timer restarts its interval.
    void start();
    void stop();
    bool isRunning() const { return pending_ != nullptr; }
    double interval() const { return interval_; }

private:
    void scheduleNext();

    double interval_;
    std::function<void()> block_;
    WorkItemPtr pending_;
};

} // namespace platform::dispatch
