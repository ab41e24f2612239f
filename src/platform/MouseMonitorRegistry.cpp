#include "platform/MouseMonitorRegistry.h"

namespace platform {

MouseMonitorToken MouseMonitorRegistry::add(MouseMonitorScope scope,
                                            std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    const MouseMonitorToken token = next_++;
    monitors_[token] = Monitor{scope, std::move(handler)};
    return token;
}

void MouseMonitorRegistry::remove(MouseMonitorToken token) {
    std::lock_guard lock(mutex_);
    monitors_.erase(token);
}

void MouseMonitorRegistry::signal(std::optional<MouseMonitorScope> scope) const {
    std::lock_guard lock(mutex_);
    for (const auto& [token, monitor] : monitors_) {
        if (!scope || monitor.scope == *scope) {
            monitor.handler();
        }
    }
}

int MouseMonitorRegistry::count(MouseMonitorScope scope) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const auto& [token, monitor] : monitors_) {
        count += monitor.scope == scope ? 1 : 0;
    }
    return count;
}

} // namespace platform
