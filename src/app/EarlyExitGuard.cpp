#include "app/EarlyExitGuard.h"

#include "Utilities/CrashHandler.h"
#include "platform/x11/QtX11Connection.h"
#include "qvncore/Logger.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace EarlyExitGuard {

namespace {

std::atomic<bool> armed{false};

void onExit() {
    if (!armed.exchange(false)) {
        return;
    }
    if (platform::x11::qtConnectionLost()) {
        qvncore::Logger::error("Quorvane: lost the connection to the X server, quitting");
    } else {
        qvncore::Logger::error("Quorvane: ended outside its event loop, quitting");
    }
    CrashHandler::markCleanShutdown();
    qvncore::Logger::close();
    ::_exit(1);
}

} // namespace

void install() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        std::atexit(onExit);
    }
    armed = true;
}

void disarm() {
    armed = false;
}

} // namespace EarlyExitGuard
