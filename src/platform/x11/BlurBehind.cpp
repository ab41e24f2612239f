#include "platform/x11/BlurBehind.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

namespace platform::x11 {

namespace {

// Qt's own connection: the window was created on it, so the property request follows its
// creation in order.
xcb_connection_t* qtConnection() {
    if (QGuiApplication::platformName() != "xcb") {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t blurAtom(xcb_connection_t* connection) {
    static const char* const name = "_KDE_NET_WM_BLUR_BEHIND_REGION";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

} // namespace

void setBlurBehind(QWindow& window, bool enabled) {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr) {
        return;
    }
    const xcb_atom_t atom = blurAtom(connection);
    if (atom == XCB_ATOM_NONE) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (enabled) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom, XCB_ATOM_CARDINAL, 32, 0,
                            nullptr);
    } else {
        xcb_delete_property(connection, id, atom);
    }
    xcb_flush(connection);
}

} // namespace platform::x11
