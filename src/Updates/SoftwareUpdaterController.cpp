#include "Updates/SoftwareUpdaterController.h"

#include "qvncore/Logger.h"

namespace {
void logNoUpdater(const char* request) {
    qvncore::Logger::info(std::string("[Updater] no updater on this platform (updates come from "
                                      "the package manager); ") +
                          request + " does nothing");
}
} // namespace

void NoSoftwareUpdater::startUpdater() {
    logNoUpdater("starting the updater");
}

void NoSoftwareUpdater::checkForUpdatesInBackground() {
    logNoUpdater("the background update check");
}

void NoSoftwareUpdater::checkForUpdates() {
    logNoUpdater("the update check");
}

void NoSoftwareUpdater::resetLastCheckTime() {
    logNoUpdater("resetting the last check time");
}
