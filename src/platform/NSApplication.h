#pragma once

// Asking the application to terminate. The program installs what termination means (leave the
// event loop, then the orderly shutdown); tests install a handler that records the request.

#include <functional>

namespace platform {

struct NSApplication {
    // Hands the request to the handler; without one, asks Qt's event loop to end.
    static void terminate();
    static void setTerminateHandler(std::function<void()> handler);
    // How many times termination was asked for since the last shared-instance reset.
    static int terminateRequests();
};

} // namespace platform
