#include "platform/URLOpener.h"

#include "platform/SharedInstances.h"

#include <QDesktopServices>

namespace platform {

namespace {
struct URLOpenerState {
    std::function<void(const QUrl&)> handler;
};
} // namespace

bool URLOpener::open(const QUrl& url) {
    if (!url.isValid() || url.isEmpty()) {
        return false;
    }
    auto& state = SharedInstances::get<URLOpenerState>();
    if (state.handler) {
        state.handler(url);
    } else {
        QDesktopServices::openUrl(url);
    }
    return true;
}

void URLOpener::setHandler(std::function<void(const QUrl&)> handler) {
    SharedInstances::get<URLOpenerState>().handler = std::move(handler);
}

} // namespace platform
