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
    platform::dispatch::MainQueue::asyncAfter(delay_, workItem_);
}
