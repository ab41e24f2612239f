#include "platform/x11/X11WindowCompositing.h"

#include "platform/x11/QtX11Connection.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace platform::x11 {

struct X11WindowCompositing::Impl {
    xcb_connection_t* connection = nullptr;
    int screen = 0;
    xcb_atom_t compositorSelection = XCB_ATOM_NONE;

    bool usable() const { return connection && xcb_connection_has_error(connection) == 0; }
};

X11WindowCompositing::X11WindowCompositing()
    : impl_(std::make_unique<Impl>()) {
    impl_->connection = xcb_connect(nullptr, &impl_->screen);
    if (!impl_->usable()) {
        return;
    }
    impl_->compositorSelection =
        internAtom(impl_->connection, ("_NET_WM_CM_S" + std::to_string(impl_->screen)).c_str());
}

X11WindowCompositing::~X11WindowCompositing() {
    if (impl_->connection) {
        xcb_disconnect(impl_->connection);
    }
}

bool X11WindowCompositing::isCompositingManagerRunning() const {
    if (!impl_->usable() || impl_->compositorSelection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        impl_->connection, xcb_get_selection_owner(impl_->connection, impl_->compositorSelection),
        nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

void X11WindowCompositing::prepareOverlayWindow(QWindow& window) {
    if (!impl_->usable()) {
        return;
    }
    xcb_connection_t* c = impl_->connection;
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Set before the first map, so the window manager reads them when it takes the window.
    const xcb_atom_t states[] = {internAtom(c, "_NET_WM_STATE_STICKY"),
                                 internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 internAtom(c, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, internAtom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM,
                        32, 3, states);
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, internAtom(c, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    const xcb_atom_t normal = internAtom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, internAtom(c, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &normal);
    // A user time of 0 asks the window manager not to focus the window when it maps.
    const uint32_t noUserTime = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, internAtom(c, "_NET_WM_USER_TIME"),
                        XCB_ATOM_CARDINAL, 32, 1, &noUserTime);
    xcb_flush(c);
}

void X11WindowCompositing::raiseWithoutFocus(QWindow& window) {
    if (!window.isVisible()) {
        window.show();
    }
    if (!impl_->usable()) {
        window.raise();
        return;
    }
    // A stacking request of our own; the window manager restacks the frame and gives no focus.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(impl_->connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(impl_->connection);
}

std::optional<int> X11WindowCompositing::inputShapeRectangles(uint32_t window) const {
    if (!impl_->usable()) {
        return std::nullopt;
    }
    xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(
        impl_->connection, xcb_shape_get_rectangles(impl_->connection, window, XCB_SHAPE_SK_INPUT),
        nullptr);
    if (!reply) {
        return std::nullopt;
    }
    const int count = static_cast<int>(reply->rectangles_len);
    std::free(reply);
    return count;
}

void installWindowCompositingIfX11() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        WindowCompositing::install(std::make_shared<X11WindowCompositing>());
    }
}

} // namespace platform::x11
