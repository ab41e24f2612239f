#include "platform/DesktopSettingsSession.h"

#include <QtGlobal>

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> keptOff{false};
} // namespace

std::string desktopWhoseSettingsAreWritten() {
    if (keptOff.load()) {
        return {};
    }
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString();
}

void keepOffTheSessionsDesktopSettings() {
    keptOff.store(true);
}

} // namespace platform
