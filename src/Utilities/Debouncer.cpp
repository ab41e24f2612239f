#include "Utilities/Debouncer.h"

#include "platform/Dispatch.h"

Debouncer::Debouncer(double delay)
    : delay_(delay) {}

void Debouncer::schedule(std::function<void()> handler) {
    if (workItem_) {
        workItem_->cancel();
    }
    workItem_ = platform::dispatch::makeWorkItem(std::move(handler));
    // Dropping the debouncer does not cancel the item: the queue holds it and still runs it.
    // The wait is this debouncer's own delay (the redraw debouncer is made with 0.05 s), not a
    // fixed one, so a debouncer made with another delay waits what it was asked to.
    platform::dispatch::MainQueue::asyncAfter(delay_, workItem_);
}
