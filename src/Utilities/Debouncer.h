#pragma once

// Collapses a burst of requests into one: of the handlers scheduled within the delay of each
// other only the last runs, once, the delay after it was scheduled. Main thread only; the
// handlers run on the main queue.

#include "platform/DispatchWorkItem.h"

#include <functional>

class Debouncer {
public:
    explicit Debouncer(double delay);

    // Replaces whatever was scheduled before. A handler that already runs is not interrupted,
    // and may itself schedule the next run.
    void schedule(std::function<void()> handler);

    double delay() const { return delay_; }

private:
    platform::dispatch::WorkItemPtr workItem_;
    double delay_;
};
