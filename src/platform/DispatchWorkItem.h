#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace platform::dispatch {

// A block that can be cancelled before it runs; cancelling after it started changes nothing.
class DispatchWorkItem {
public:
    explicit DispatchWorkItem(std::function<void()> block)
        : block_(std::move(block)) {}

    void cancel() { cancelled_.store(true, std::memory_order_release); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

    void perform() {
        if (!isCancelled() && block_) {
            block_();
        }
    }

private:
    std::function<void()> block_;
    std::atomic<bool> cancelled_{false};
};

using WorkItemPtr = std::shared_ptr<DispatchWorkItem>;

inline WorkItemPtr makeWorkItem(std::function<void()> block) {
    return std::make_shared<DispatchWorkItem>(std::move(block));
}

} // namespace platform::dispatch
