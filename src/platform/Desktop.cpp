#include "platform/Desktop.h"

#include "platform/SharedInstances.h"
#include "platform/sim/SimulatedDesktop.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<DesktopBackend*>& chosenBackend() {
    static std::atomic<DesktopBackend*> backend{nullptr};
    return backend;
}
} // namespace

DesktopBackend& Desktop::backend() {
    if (DesktopBackend* backend = chosenBackend().load(std::memory_order_acquire)) {
        return *backend;
    }
    return sim::SimulatedDesktop::shared();
}

void Desktop::setBackend(DesktopBackend* backend) {
    static const bool resetsWithInstances = [] {
        SharedInstances::addResetHook(
            [] { chosenBackend().store(nullptr, std::memory_order_release); });
        return true;
    }();
    (void)resetsWithInstances;
    chosenBackend().store(backend, std::memory_order_release);
}

} // namespace platform
