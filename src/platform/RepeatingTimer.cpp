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
        block_();
    });
    MainQueue::asyncAfter(interval_, pending_);
}

} // namespace platform::dispatch
