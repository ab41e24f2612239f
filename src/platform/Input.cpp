#include "platform/Input.h"

#include "platform/SharedInstances.h"
#include "platform/sim/SimulatedInput.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<InputBackend*>& chosenBackend() {
    static std::atomic<InputBackend*> backend{nullptr};
    return backend;
}
} // namespace

InputBackend& Input::backend() {
    if (InputBackend* backend = chosenBackend().load(std::memory_order_acquire)) {
        return *backend;
    }
    return sim::SimulatedInput::shared();
}

void Input::setBackend(InputBackend* backend) {
    static const bool resetsWithInstances = [] {
        SharedInstances::addResetHook(
            [] { chosenBackend().store(nullptr, std::memory_order_release); });
        return true;
    }();
    (void)resetsWithInstances;
    chosenBackend().store(backend, std::memory_order_release);
}

} // namespace platform
