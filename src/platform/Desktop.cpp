#include "platform/Desktop.h"

#include "platform/InstalledBackend.h"
#include "platform/sim/SimulatedDesktop.h"

namespace platform {

DesktopBackend& Desktop::backend() {
    if (DesktopBackend* backend =
            installedBackend<DesktopBackend>().load(std::memory_order_acquire)) {
        return *backend;
    }
    return sim::SimulatedDesktop::shared();
}

void Desktop::setBackend(DesktopBackend* backend) {
    installedBackend<DesktopBackend>().store(backend, std::memory_order_release);
}

} // namespace platform
