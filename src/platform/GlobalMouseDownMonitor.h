#pragma once

// Observes mouse-down events (left, right or other button) delivered to other applications,
// like a global event monitor: it sees them, it cannot take them. The desktop backends report
// each press here; observers run on the main thread with the pointer in the bottom-left space.

#include "platform/Geometry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace platform {

class GlobalMouseDownMonitor {
public:
    using Handler = std::function<void(CGPoint location)>;

    static GlobalMouseDownMonitor& shared();

    // The monitor stays registered while the returned token lives.
    std::shared_ptr<void> addMonitor(Handler handler);
    // A press seen by the backend.
    void report(CGPoint location);

private:
    std::shared_ptr<std::map<uint64_t, Handler>> handlers_ =
        std::make_shared<std::map<uint64_t, Handler>>();
    uint64_t next_ = 1;
};

} // namespace platform
