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

} // namespace platform::x11
