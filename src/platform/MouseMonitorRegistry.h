// The movement monitors a pointer backend keeps (InputBackend::addMouseMovedMonitor): handlers
// by token, each for one scope, safe to use from any thread.
#pragma once

#include "platform/InputBackend.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace platform {

class MouseMonitorRegistry {
public:
    MouseMonitorToken add(MouseMonitorScope scope, std::function<void()> handler);
    // No handler call starts after this returns.
    void remove(MouseMonitorToken token);
    // Calls the handlers of the scope (of every scope without one). A handler must not add or
    // remove monitors.
    void signal(std::optional<MouseMonitorScope> scope = std::nullopt) const;
    int count(MouseMonitorScope scope) const;

private:
    struct Monitor {
        MouseMonitorScope scope;
        std::function<void()> handler;
    };

    // Held while handlers run, so a removed monitor is never called afterwards.
    mutable std::mutex mutex_;
    std::map<MouseMonitorToken, Monitor> monitors_;
    MouseMonitorToken next_ = 1;
};

} // namespace platform
