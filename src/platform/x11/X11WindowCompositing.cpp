#include "platform/x11/X11WindowCompositing.h"

#include "platform/x11/BlurBehind.h"
#include "platform/x11/QtX11Connection.h"
#include "platform/x11/RaiseWindow.h"
#include "platform/x11/XcbReply.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <string>

namespace platform::x11 {

namespace {
constexpr const char* kWho = "X11 compositing";
} // namespace

struct X11WindowCompositing::Impl {
    xcb_connection_t* connection = nullptr;
    int screen = 0;
    xcb_atom_t compositorSelection = XCB_ATOM_NONE;
    // Nothing is asked to come on this connection, but its errors do: read, they are logged.
    std::unique_ptr<QSocketNotifier> notifier;

    bool usable() const { return connection && xcb_connection_has_error(connection) == 0; }

    // Requests about our own windows go on Qt's connection, where the windows were created, so
    // they follow the creation in order; ours serves where Qt's is not there.
    xcb_connection_t* ownWindowsConnection() const {
        xcb_connection_t* qt = qtConnection();
        return qt != nullptr ? qt : connection;
    }
};

X11WindowCompositing::X11WindowCompositing()
    : impl_(std::make_unique<Impl>()) {
    impl_->connection = xcb_connect(nullptr, &impl_->screen);
    if (!impl_->usable()) {
        return;
    }
    impl_->compositorSelection =
        internAtom(impl_->connection, ("_NET_WM_CM_S" + std::to_string(impl_->screen)).c_str());
    impl_->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(impl_->connection),
                                                        QSocketNotifier::Read);
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated,
                     [impl = impl_.get()] { drainConnection(impl->connection, kWho); });
}

X11WindowCompositing::~X11WindowCompositing() {
    impl_->notifier.reset();
    if (impl_->connection) {
        xcb_disconnect(impl_->connection);
    }
}

bool X11WindowCompositing::isCompositingManagerRunning() const {
    if (!impl_->usable() || impl_->compositorSelection == XCB_ATOM_NONE) {
        return false;
    }
    const auto reply =
        takeReply(impl_->connection, xcb_get_selection_owner_reply,
                  xcb_get_selection_owner(impl_->connection, impl_->compositorSelection), kWho,
                  "asking for the compositing manager", impl_->compositorSelection);
    drainConnection(impl_->connection, kWho);
    return reply && reply->owner != XCB_WINDOW_NONE;
}

void X11WindowCompositing::prepareOverlayWindow(QWindow& window) {
    if (!impl_->usable()) {
        return;
    }
    xcb_connection_t* c = impl_->ownWindowsConnection();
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
    raise(window);
}

void X11WindowCompositing::raise(QWindow& window) {
    // A restack the window manager gives no focus with.
    raiseWindow(window);
}

void X11WindowCompositing::setBlurBehind(QWindow& window, bool enabled) {
    x11::setBlurBehind(window, enabled);
}

std::optional<int> X11WindowCompositing::inputShapeRectangles(uint32_t window) const {
    if (!impl_->usable()) {
        return std::nullopt;
    }
    const auto reply =
        takeReply(impl_->connection, xcb_shape_get_rectangles_reply,
                  xcb_shape_get_rectangles(impl_->connection, window, XCB_SHAPE_SK_INPUT), kWho,
                  "reading the input shape", window);
    if (!reply) {
        return std::nullopt;
    }
    return static_cast<int>(reply->rectangles_len);
}

} // namespace platform::x11
