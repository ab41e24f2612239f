#pragma once

// How the workspace model writes to the core's store: each attempt runs on the global queue and
// waits for no lock (the core's `busy` form of its operations). While another program holds the
// store, the next attempt follows a moment later on the dispatch clock, until the store's usual
// wait for a lock has passed; then the last attempt's failure stands. So a store that another
// program keeps locked never holds up the main thread, and what is asked is still written when
// the lock goes in time.

#include "platform/DispatchAwaitables.h"
#include "qvncore/Database.h"
#include "qvncore/Logger.h"

#include <qcoro/qcorotask.h>

#include <string>
#include <type_traits>
#include <utility>

namespace storeattempts {

// Between two attempts.
constexpr double kRetryInterval = 0.25;

template <class Result> struct Attempted {
    Result result;
    bool busy = false;
};

// `attempt(bool* busy)` is one try of a core operation; `what` names it in the log when the
// store stayed busy for the whole wait.
template <class Attempt>
QCoro::Task<std::invoke_result_t<Attempt&, bool*>> untilStoreIsFree(Attempt attempt,
                                                                    std::string what) {
    using Result = std::invoke_result_t<Attempt&, bool*>;
    const double deadline = platform::dispatch::monotonicNow() +
                            static_cast<double>(qvncore::Database::busyTimeout()) / 1000.0;
    while (true) {
        // Awaited from its own statement: GCC 12 destroys a temporary in a co_await twice.
        auto trying = platform::dispatch::onGlobalQueue([attempt]() mutable {
            Attempted<Result> attempted{Result(), false};
            attempted.result = attempt(&attempted.busy);
            return attempted;
        });
        Attempted<Result> attempted = co_await trying;
        if (!attempted.busy) {
            co_return std::move(attempted.result);
        }
        if (platform::dispatch::monotonicNow() >= deadline) {
            qvncore::Logger::error("Could not " + what +
                                   ": another program kept the database locked for longer than " +
                                   std::to_string(qvncore::Database::busyTimeout()) + " ms");
            co_return std::move(attempted.result);
        }
        co_await platform::dispatch::delay(kRetryInterval);
    }
}

} // namespace storeattempts
