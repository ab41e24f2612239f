#include "platform/x11/BlurBehind.h"

#include "platform/x11/QtX11Connection.h"
#include "platform/x11/XcbReply.h"

#include <QWindow>

#include <xcb/xcb.h>

namespace platform::x11 {

void setBlurBehind(QWindow& window, bool enabled) {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr) {
        return;
    }
    const xcb_atom_t atom = internAtom(connection, "_KDE_NET_WM_BLUR_BEHIND_REGION");
    if (atom == XCB_ATOM_NONE) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (enabled) {
        // An empty region: the whole window.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom, XCB_ATOM_CARDINAL, 32, 0,
                            nullptr);
    } else {
        xcb_delete_property(connection, id, atom);
    }
    xcb_flush(connection);
}

} // namespace platform::x11
