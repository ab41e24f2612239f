#include "platform/UserDataAddSource.h"

#include "platform/Dispatch.h"

#include <atomic>

namespace platform::dispatch {

struct UserDataAddSource::State {
    std::function<void(uint64_t)> handler;
    std::atomic<uint64_t> pending{0};
    std::atomic<bool> cancelled{false};
};

UserDataAddSource::UserDataAddSource(std::function<void(uint64_t)> handler)
    : state_(std::make_shared<State>()) {
    state_->handler = std::move(handler);
}

UserDataAddSource::~UserDataAddSource() {
    cancel();
}

void UserDataAddSource::add(uint64_t value) {
    if (value == 0 || state_->cancelled.load()) {
        return;
    }
    // Only the add that finds nothing pending schedules the handler; later adds ride along.
    if (state_->pending.fetch_add(value) != 0) {
        return;
    }
    MainQueue::async([weak = std::weak_ptr<State>(state_)] {
        auto state = weak.lock();
        if (!state || state->cancelled.load()) {
            return;
        }
        const uint64_t data = state->pending.exchange(0);
        if (data != 0 && state->handler) {
            state->handler(data);
        }
    });
}

void UserDataAddSource::cancel() {
    state_->cancelled.store(true);
    state_->pending.store(0);
}

} // namespace platform::dispatch
