#pragma once

// This program as an application among others: asking it to terminate, whether it is the
// active one, and the messages that tell when that changes (posted on the default centre, no
// object, no user info). The program installs what termination means (leave the event loop,
// then the orderly shutdown); tests install a handler that records the request.

#include <functional>

namespace platform {

inline constexpr const char* NSApplicationDidBecomeActiveNotification =
    "NSApplicationDidBecomeActiveNotification";
inline constexpr const char* NSApplicationDidResignActiveNotification =
    "NSApplicationDidResignActiveNotification";

struct NSApplication {
    // Hands the request to the handler; without one, ends Qt's event loop in its next turn,
    // whatever windows are shown (the orderly shutdown follows the loop's end).
    static void terminate();
    static void setTerminateHandler(std::function<void()> handler);
    // How many times termination was asked for since the last shared-instance reset.
    static int terminateRequests();

    // Answered by the input backend (Input.h).
    static bool isActive();
    static void activateIgnoringOtherApps();
};

} // namespace platform
