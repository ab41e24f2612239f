#include "platform/RepeatingTimer.h"

#include "platform/Dispatch.h"

namespace platform::dispatch {

RepeatingTimer::RepeatingTimer(double intervalSeconds, std::function<void()> block)
    : interval_(intervalSeconds > 0 ? intervalSeconds : 0.001)
    , block_(std::move(block)) {}

RepeatingTimer::~RepeatingTimer() {
    stop();
}

void RepeatingTimer::start() {
    stop();
    scheduleNext();
}

void RepeatingTimer::stop() {
    if (pending_) {
        pending_->cancel();
        pending_.reset();
    }
}

void RepeatingTimer::scheduleNext() {
    // The item holds only `this`; stop() (also from the destructor) cancels it before `this`
    // goes away.
    pending_ = makeWorkItem([this] {
        scheduleNext();
        // Run from a copy: the block may destroy the timer, and with it block_, while it runs.
        const std::function<void()> block = block_;
        block();
    });
    MainQueue::asyncAfter(interval_, pending_);
}

} // namespace platform::dispatch
