#include "platform/SharedInstances.h"

namespace platform {

namespace {
std::vector<std::function<void()>>& resetHooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}
} // namespace

std::recursive_mutex& SharedInstances::mutex() {
    static std::recursive_mutex m;
    return m;
}

std::vector<SharedInstances::Entry>& SharedInstances::entries() {
    static std::vector<Entry> all;
    return all;
}

void SharedInstances::resetAll() {
    std::lock_guard lock(mutex());
    while (!entries().empty()) {
        std::vector<Entry> doomed;
        doomed.swap(entries());
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
            it->destroy();
        }
    }
    for (const auto& hook : resetHooks()) {
        hook();
    }
}

void SharedInstances::addResetHook(std::function<void()> hook) {
    std::lock_guard lock(mutex());
    resetHooks().push_back(std::move(hook));
}

} // namespace platform
