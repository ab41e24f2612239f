#include "platform/x11/RaiseWindow.h"

#include "platform/x11/QtX11Connection.h"
#include "platform/x11/XcbReply.h"

#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

namespace platform::x11 {

void raiseWindow(QWindow& window) {
    // Without a window manager this is the request that counts.
    window.raise();
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr) {
        return;
    }
    static const xcb_atom_t restack = internAtom(connection, "_NET_RESTACK_WINDOW");
    if (restack == XCB_ATOM_NONE) {
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof(message));
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window.winId());
    message.type = restack;
    message.data.data32[0] = 2; // from a pager: not subject to focus-stealing prevention
    message.data.data32[1] = XCB_NONE;
    message.data.data32[2] = XCB_STACK_MODE_ABOVE;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // Icewm answers the raise of a window without the keyboard with a demand for attention,
    // and its taskbar then lists the window, also one kept out of taskbars (the Explorer's
    // backdrop). The program raises only what it shows: no call for the person. Window managers
    // take the requests in order, so this one comes after the demand the raise made.
    static const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    static const xcb_atom_t attention = internAtom(connection, "_NET_WM_STATE_DEMANDS_ATTENTION");
    if (state != XCB_ATOM_NONE && attention != XCB_ATOM_NONE) {
        message.type = state;
        message.data.data32[0] = 0; // remove
        message.data.data32[1] = attention;
        message.data.data32[2] = 0;
        message.data.data32[3] = 2; // from a pager, as the restack
        xcb_send_event(connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_flush(connection);
}

} // namespace platform::x11
