#include "platform/x11/XlibConnectionLoss.h"

#include <X11/Xlib.h>

#include <atomic>

namespace platform::x11 {

namespace {

std::atomic<XlibConnectionLostHandler> lostHandler{nullptr};

int onIoError(Display* /*display*/) {
    if (const auto handler = lostHandler.load()) {
        handler();
    }
    return 0;
}

} // namespace

void setXlibConnectionLostHandler(XlibConnectionLostHandler handler) {
    lostHandler = handler;
    XSetIOErrorHandler(onIoError);
}

} // namespace platform::x11
