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
template <class Work> class GlobalQueueAwaiter {
public:
    using Result = std::invoke_result_t<Work&>;

    explicit GlobalQueueAwaiter(Work work)
        : state_(std::make_shared<State>(std::move(work))) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        GlobalQueue::async([state = state_, handle] {
            try {
                if constexpr (std::is_void_v<Result>) {
                    state->work();
                } else {
                    state->result.emplace(state->work());
                }
            } catch (...) {
                state->error = std::current_exception();
            }
            MainQueue::async([handle] { handle.resume(); });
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
    std::shared_ptr<State> state_;
};

template <class Work> GlobalQueueAwaiter<Work> onGlobalQueue(Work work) {
    return GlobalQueueAwaiter<Work>(std::move(work));
}

} // namespace platform::dispatch
