#pragma once

// What a coroutine awaits to wait or to change threads. Everything resumes through the main
// queue, so the manual clock drives coroutines in tests exactly like plain queued work.

#include "platform/Dispatch.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform::dispatch {

// `co_await delay(0.3)` resumes on the main queue 0.3 s later.
struct DelayAwaiter {
    double seconds;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        MainQueue::asyncAfter(seconds, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

inline DelayAwaiter delay(double seconds) {
    return DelayAwaiter{seconds};
}

// `co_await resumeOnMainQueue()` continues as a fresh main-queue block.
inline DelayAwaiter resumeOnMainQueue() {
    return DelayAwaiter{0};
}

// `co_await onGlobalQueue(work)` runs `work` off the main thread and resumes on the main queue
// with its result (or rethrows what it threw).
//
// GCC 12 destroys some temporaries of a co_await expression twice: a lambda or a braced
// aggregate built inside the expression, and possibly the awaiter. So build the awaiter in a
// statement of its own and await it by name:
//
//     auto decoding = onGlobalQueue([data] { return decode(data); });
//     QImage image = co_await decoding;
//
// The awaiter itself owns nothing a second destructor could free again: its state passes to
// the queued blocks in await_suspend.
template <class Work> class GlobalQueueAwaiter {
public:
    using Result = std::invoke_result_t<Work&>;

    explicit GlobalQueueAwaiter(Work work)
        : state_(new State(std::move(work))) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        // From here on the queued blocks own the state; the block that resumes the coroutine
        // keeps it alive while await_resume reads it.
        std::shared_ptr<State> owned(state_);
        GlobalQueue::async([owned, handle] {
            try {
                if constexpr (std::is_void_v<Result>) {
                    owned->work();
                } else {
                    owned->result.emplace(owned->work());
                }
            } catch (...) {
                owned->error = std::current_exception();
            }
            MainQueue::async([owned, handle] { handle.resume(); });
        });
    }

    Result await_resume() {
        if (state_->error) {
            std::rethrow_exception(state_->error);
        }
        if constexpr (!std::is_void_v<Result>) {
            return std::move(*state_->result);
        }
    }

private:
    struct Empty {};
    struct State {
        explicit State(Work w)
            : work(std::move(w)) {}
        Work work;
        std::optional<std::conditional_t<std::is_void_v<Result>, Empty, Result>> result;
        std::exception_ptr error;
    };
    // Not owned: see above. An awaiter that is built and never awaited leaks its state.
    State* state_;
};

template <class Work> GlobalQueueAwaiter<Work> onGlobalQueue(Work work) {
    return GlobalQueueAwaiter<Work>(std::move(work));
}

} // namespace platform::dispatch
