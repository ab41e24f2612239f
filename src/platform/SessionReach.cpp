#include "platform/SessionReach.h"

#include <QString>
#include <QtGlobal>

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> keptOff{false};
} // namespace

void keepOffThePersonsSession() {
    keptOff.store(true);
}

bool reachesThePersonsSession() {
    return !keptOff.load();
}

std::string desktopWhoseSettingsAreWritten() {
    if (!reachesThePersonsSession()) {
        return {};
    }
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString();
}

} // namespace platform
