#include "platform/x11/QtX11Connection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace platform::x11 {

xcb_connection_t* qtConnection() {
    if (QGuiApplication::platformName() != "xcb") {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

bool qtConnectionLost() {
    xcb_connection_t* connection = qtConnection();
    return connection != nullptr && xcb_connection_has_error(connection) != 0;
}

} // namespace platform::x11
