#pragma once

// The implementation a platform facility uses when one is installed (the X11 desktop, a test's
// stand-in); empty means the facility's own default. Every shared-instance reset empties it
// again, so a test cannot leave its stand-in behind for the next one.

#include "platform/SharedInstances.h"

#include <atomic>

namespace platform {

template <class Interface> std::atomic<Interface*>& installedBackend() {
    static std::atomic<Interface*> backend{nullptr};
    static const bool resetsWithInstances = [] {
        SharedInstances::addResetHook([] { backend.store(nullptr, std::memory_order_release); });
        return true;
    }();
    (void)resetsWithInstances;
    return backend;
}

} // namespace platform
