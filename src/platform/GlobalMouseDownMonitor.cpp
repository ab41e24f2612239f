#include "platform/GlobalMouseDownMonitor.h"

#include "platform/SharedInstances.h"

#include <vector>

namespace platform {

GlobalMouseDownMonitor& GlobalMouseDownMonitor::shared() {
    return SharedInstances::get<GlobalMouseDownMonitor>();
}

std::shared_ptr<void> GlobalMouseDownMonitor::addMonitor(Handler handler) {
    const uint64_t id = next_++;
    (*handlers_)[id] = std::move(handler);
    std::weak_ptr<std::map<uint64_t, Handler>> weak = handlers_;
    return std::shared_ptr<void>(nullptr, [weak, id](void*) {
        if (auto handlers = weak.lock()) {
            handlers->erase(id);
        }
    });
}

void GlobalMouseDownMonitor::report(CGPoint location) {
    // A handler may add or remove monitors.
    std::vector<Handler> handlers;
    for (const auto& [id, handler] : *handlers_) {
        handlers.push_back(handler);
    }
    for (const auto& handler : handlers) {
        handler(location);
    }
}

} // namespace platform
