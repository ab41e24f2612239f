#include "platform/Input.h"

#include "platform/InstalledBackend.h"
#include "platform/sim/SimulatedInput.h"

namespace platform {

InputBackend& Input::backend() {
    if (InputBackend* backend = installedBackend<InputBackend>().load(std::memory_order_acquire)) {
        return *backend;
    }
    return sim::SimulatedInput::shared();
}

void Input::setBackend(InputBackend* backend) {
    installedBackend<InputBackend>().store(backend, std::memory_order_release);
}

} // namespace platform
