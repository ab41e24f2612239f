#pragma once

// A coalescing source: any number of `add` calls, from any thread, between two runs of the
// handler become one run on the main queue with their values summed.

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::dispatch {

class UserDataAddSource {
public:
    explicit UserDataAddSource(std::function<void(uint64_t)> handler);
    ~UserDataAddSource();

    UserDataAddSource(const UserDataAddSource&) = delete;
    UserDataAddSource& operator=(const UserDataAddSource&) = delete;

    // Adding 0 does nothing, as there is nothing to report.
    void add(uint64_t value);
    // No handler runs after this, not even for values already added.
    void cancel();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace platform::dispatch
