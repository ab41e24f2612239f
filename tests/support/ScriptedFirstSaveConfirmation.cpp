#include "support/ScriptedFirstSaveConfirmation.h"

#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"

#include <coroutine>
#include <memory>
#include <utility>

namespace quorvane::testing {

namespace {

struct PendingAnswer {
    std::function<void(bool)>* completion;
    std::shared_ptr<bool> value = std::make_shared<bool>(false);

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        *completion = [result = value, handle](bool answer) {
            *result = answer;
            platform::dispatch::MainQueue::async([handle] { handle.resume(); });
        };
    }
    bool await_resume() const noexcept { return *value; }
};

} // namespace

ScriptedFirstSaveConfirmation& ScriptedFirstSaveConfirmation::install() {
    FirstSaveConfirmation::install([]() -> FirstSaveConfirmation& {
        return platform::SharedInstances::get<ScriptedFirstSaveConfirmation>();
    });
    return platform::SharedInstances::get<ScriptedFirstSaveConfirmation>();
}

QCoro::Task<bool> ScriptedFirstSaveConfirmation::prompt() {
    ++promptCount_;
    if (isWaiting()) {
        co_return false;
    }
    // Awaited from a named local: GCC 12 destroys a temporary in a co_await twice.
    PendingAnswer pending{&completion_};
    const bool value = co_await pending;
    co_return value;
}

void ScriptedFirstSaveConfirmation::answer(bool value) {
    if (auto completion = std::exchange(completion_, nullptr)) {
        completion(value);
    }
}

} // namespace quorvane::testing
