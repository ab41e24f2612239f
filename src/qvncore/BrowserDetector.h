#pragma once

// The browsers the core knows and whether their adapters are connected. Connection callbacks
// run on the browser-adapter server's thread: callers hop to their own thread before touching
// state.

#include "qvncore/BrowserStatus.h"

#include <functional>
#include <string>
#include <vector>

namespace qvncore {

class BrowserDetector {
public:
    using ConnectionCallback = void (*)(void* context, const char* browser, bool connected);
    // Answers the registration's identifier; 0 when `callback` is null (not registered).
    static unsigned long addConnectionCallbackC(void* context, ConnectionCallback callback);
    static void removeConnectionCallback(unsigned long id);
    // Safari's extension settings exist only where Safari does; here it is logged.
    static void openSafariExtensionSettings();

    // What Core::browserStatuses() reports instead of a detection pass (tests); none goes back
    // to detection. A shared-instance reset does too.
    using StatusSource = std::function<std::vector<BrowserStatus>()>;
    static void setStatusSource(StatusSource source);

    // Core internals: called by the server when a browser's connected state changes.
    static void notifyConnectionChanged(const std::string& browser, bool connected);
};

} // namespace qvncore
