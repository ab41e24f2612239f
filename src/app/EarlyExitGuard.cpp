#include "app/EarlyExitGuard.h"

#include "Utilities/CrashHandler.h"
#include "platform/x11/QtX11Connection.h"
#include "platform/x11/XlibConnectionLoss.h"
#include "qvncore/Logger.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace EarlyExitGuard {

namespace {

std::atomic<bool> armed{false};
std::atomic<bool> ending{false};
std::atomic<bool> lostReported{false};

[[noreturn]] void endProcess(int status, bool connectionLost) {
    // Qt on the main thread and Xlib on another can meet the broken connection at once. The
    // second waits for the first to end the process: returning would let its exit() run the
    // destructors.
    if (ending.exchange(true)) {
        for (;;) {
            ::pause();
        }
    }
    if (connectionLost || lostReported || platform::x11::qtConnectionLost()) {
        reportConnectionLost();
    } else {
        qvncore::Logger::error("Quorvane: ended outside its event loop, quitting");
    }
    CrashHandler::markCleanShutdown();
    qvncore::Logger::close();
    ::_exit(status);
}

void onExit() {
    if (armed) {
        endProcess(1, false);
    }
}

// exit() on a thread destroys that thread's thread_local objects before any object of static
// storage and before any function given to atexit(), however late those came. Qt creates its
// own while the loop runs (D-Bus's connections among them); an atexit() handler installed before
// the loop would come after them.
struct MainThreadExit {
    MainThreadExit() = default;
    MainThreadExit(const MainThreadExit&) = delete;
    MainThreadExit& operator=(const MainThreadExit&) = delete;
    ~MainThreadExit() { onExit(); }
};

// Xlib has found the connection broken: the process ends also after disarm(), when main()'s
// return is already destroying what Xlib would need.
void onXlibConnectionLost() {
    endProcess(1, true);
}

} // namespace

void install() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        static thread_local MainThreadExit mainThreadExit;
        // exit() on another thread runs only the functions given to atexit().
        std::atexit(onExit);
        platform::x11::setXlibConnectionLostHandler(onXlibConnectionLost);
    }
    armed = true;
}

void reportConnectionLost() {
    if (!lostReported.exchange(true)) {
        qvncore::Logger::error("Quorvane: lost the connection to the X server, quitting");
    }
}

void disarm(int status) {
    if (lostReported || platform::x11::qtConnectionLost()) {
        endProcess(status, true);
    }
    armed = false;
}

} // namespace EarlyExitGuard
