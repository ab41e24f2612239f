// Which input backend the pointer stand-ins go to. Unless one is set, it is the process's
// simulated input (sim::SimulatedInput::shared()), replaced by every shared-instance reset.
#pragma once

#include "platform/InputBackend.h"

namespace platform {

struct Input {
    static InputBackend& backend();
    // Not owned; it must outlive its use. nullptr, and every shared-instance reset, go back to
    // the simulated input.
    static void setBackend(InputBackend* backend);
};

} // namespace platform
