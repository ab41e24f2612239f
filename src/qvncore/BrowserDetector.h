#pragma once

// The browsers the core knows and whether their adapters are connected. Connection callbacks
// run on the browser-adapter server's thread: callers hop to their own thread before touching
// state.

#include <string>

namespace qvncore {

class BrowserDetector {
public:
    using ConnectionCallback = void (*)(void* context, const char* browser, bool connected);
    // Answers the registration's identifier; 0 when `callback` is null (not registered).
    static unsigned long addConnectionCallbackC(void* context, ConnectionCallback callback);
    static void removeConnectionCallback(unsigned long id);
    // Safari's extension settings exist only where Safari does; here it is logged.
    static void openSafariExtensionSettings();

    // Core internals: called by the server when a browser's connected state changes.
    static void notifyConnectionChanged(const std::string& browser, bool connected);
};

} // namespace qvncore
