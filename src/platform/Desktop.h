// Which desktop backend the platform calls go to. Unless one is set, it is the process's
// simulated desktop (sim::SimulatedDesktop::shared()), which every shared-instance reset
// replaces with a fresh one, so each test starts from an empty desktop.
#pragma once

#include "platform/DesktopBackend.h"

namespace platform {

struct Desktop {
    static DesktopBackend& backend();
    // Not owned; it must outlive its use. nullptr goes back to the simulated desktop. A
    // shared-instance reset also goes back to it.
    static void setBackend(DesktopBackend* backend);
};

} // namespace platform
