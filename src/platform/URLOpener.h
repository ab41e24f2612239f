#pragma once

// Opening a web address or a settings page in the user's browser. Tests install a handler that
// records the address instead of starting a browser.

#include <QUrl>

#include <functional>

namespace platform {

struct URLOpener {
    // Hands a valid address to the handler (by default the desktop's browser); an invalid one
    // does nothing and answers false.
    static bool open(const QUrl& url);
    // None goes back to the desktop's browser. A shared-instance reset also goes back to it.
    static void setHandler(std::function<void(const QUrl&)> handler);
};

} // namespace platform
