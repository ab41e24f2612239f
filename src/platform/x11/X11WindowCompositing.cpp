#include "platform/x11/X11WindowCompositing.h"

#include "platform/NotificationCenter.h"
#include "platform/WindowLevels.h"
#include "platform/x11/BlurBehind.h"
#include "platform/x11/FrontStacking.h"
#include "platform/x11/FrontmostForeignWindow.h"
#include "platform/x11/OverlayStacking.h"
#include "platform/x11/ParkedWindow.h"
#include "platform/x11/QtX11Connection.h"
#include "platform/x11/RaiseWindow.h"
#include "platform/x11/RootSpace.h"
#include "platform/x11/WindowColorFill.h"
#include "platform/x11/WindowsInFront.h"
#include "platform/x11/XcbReply.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRectF>
#include <QSocketNotifier>
#include <QVariant>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::x11 {

namespace {

constexpr const char* kWho = "X11 compositing";
// Set on a window of ours while it is parked.
constexpr const char* kParkedProperty = "qvnParked";

bool hasParkedMark(const QWindow& window) {
    return window.property(kParkedProperty).toBool();
}

// Windows no window manager stacks: the program places them itself.
bool isUnmanaged(const QWindow& window) {
    return window.flags().testFlag(Qt::BypassWindowManagerHint);
}

} // namespace

struct X11WindowCompositing::Impl {
    xcb_connection_t* connection = nullptr;
    int screen = 0;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t compositorSelection = XCB_ATOM_NONE;
    uint8_t xfixesFirstEvent = 0;
    // The compositor selection's changes come on this connection, and errors: read, each
    // change is posted, each error logged.
    std::unique_ptr<QSocketNotifier> notifier;
    // The overlay raised last, kept where it was put.
    std::unique_ptr<OverlayStacking> stacking;
    QPointer<QWindow> overlay;
    QRegion cutouts;
    // The same for the other unmanaged windows of ours, each left out where the windows of ours
    // in front of it stand.
    std::map<const QWindow*, QRegion> ownCutouts;
    // A change of the cutouts is told at once, and a shape made anew asks for events again:
    // the following is never entered twice, and runs again for what came meanwhile.
    bool following = false;
    bool followAgain = false;

    bool usable() const { return connection && xcb_connection_has_error(connection) == 0; }

    // Reads what arrived, also what a reply left queued (which no longer wakes the notifier),
    // and tells the program when the selection's owner changed.
    void takeEvents() {
        bool more = true;
        while (more) {
            if (!usable()) {
                // A broken connection stays readable: no more wake-ups (this may run inside one).
                if (notifier) {
                    notifier->setEnabled(false);
                }
                return;
            }
            bool changed = false;
            bool restacked = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                if (stacking && stacking->take(*event)) {
                    restacked = true;
                }
                if (event->response_type == 0) {
                    logQueuedError(connection, kWho,
                                   *reinterpret_cast<xcb_generic_error_t*>(event));
                } else if (xfixesFirstEvent != 0 &&
                           (event->response_type & 0x7f) ==
                               xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
                    changed = true;
                }
                std::free(event);
            }
            if (changed) {
                NotificationCenter::defaultCenter().post(WindowCompositingDidChangeNotification);
            }
            // Following the window manager asks the server, and the rest of a restack that
            // arrives meanwhile waits inside xcb, where the notifier no longer sees it: the
            // overlay stood behind every frame once xfwm4's restack of its whole list came in
            // parts. Another pass takes it.
            more = restacked;
            if (restacked) {
                follow();
            }
        }
    }

    // A window of ours that came or went without a restack changes the cutouts all the same.
    void followIfStarted() {
        if (stacking) {
            follow();
            takeEvents();
        }
    }

    void follow() {
        followAgain = true;
        if (following) {
            return;
        }
        following = true;
        while (followAgain) {
            followAgain = false;
            followWindowManager();
        }
        following = false;
    }

    // Puts the overlay back where the window manager's restacks moved it from, or, where the
    // window manager shows it in front of every window it manages, cuts it around ours.
    void followWindowManager() {
        if (const std::optional<xcb_window_t> sibling = stacking->misplaced(); sibling && overlay) {
            if (!stacking->carryOut(connection, static_cast<xcb_window_t>(overlay->winId()),
                                    *sibling, true)) {
                followAgain = true;
            }
        }
        QRegion region;
        if (stacking->keepsUnmanagedAbove() && overlay && overlay->isVisible()) {
            region = ownWindowsOver(*overlay);
        }
        const bool changed = keepOwnUnmanagedBehind();
        restateOwnUnmanaged();
        if (region != cutouts || changed) {
            cutouts = region;
            NotificationCenter::defaultCenter().post(WindowCompositingCutoutsDidChangeNotification);
        }
    }

    // Our other unmanaged windows (the overlap markers' overlay) stand behind the windows of
    // ours that their levels put in front of them (the Explorer and its backdrop) and in front
    // of the desktop layer, where the window manager lets an unmanaged window stand behind a
    // frame; else they are left out where those windows stand. Whether what is left out changed.
    bool keepOwnUnmanagedBehind() {
        const std::vector<QWindow*> order = WindowLevels::shared().orderedWindows();
        std::map<const QWindow*, QRegion> regions;
        for (auto it = order.begin(); it != order.end(); ++it) {
            QWindow* window = *it;
            if (window == overlay.data() || window->handle() == nullptr || !isUnmanaged(*window)) {
                continue;
            }
            std::vector<xcb_window_t> inFront;
            for (auto front = it + 1; front != order.end(); ++front) {
                if ((*front)->handle() != nullptr && !isUnmanaged(**front) &&
                    !hasParkedMark(**front)) {
                    inFront.push_back(static_cast<xcb_window_t>((*front)->winId()));
                }
            }
            const auto id = static_cast<xcb_window_t>(window->winId());
            if (stacking->keepsUnmanagedAbove()) {
                const QRegion region = regionOver(*window, stacking->placesOf(inFront));
                if (!region.isEmpty()) {
                    regions[window] = region;
                }
            } else if (const std::optional<OverlayStacking::Place> place =
                           stacking->ownMisplaced(id, inFront)) {
                // On Qt's connection, after the raise Qt may still hold for it.
                if (!stacking->carryOut(ownWindowsConnection(), id, place->sibling,
                                        place->inFront)) {
                    followAgain = true;
                }
            }
        }
        if (regions == ownCutouts) {
            return false;
        }
        ownCutouts = std::move(regions);
        return true;
    }

    // Marco's compositor forgets a window as soon as marco lets it go, and then misses marco's
    // restack of the other frames just in front of it: it went on painting the panels' frames
    // behind the layer and the overlap markers, which the frames had passed. Each unmanaged
    // window of ours that such a restack passed tells the compositor its place again.
    void restateOwnUnmanaged() {
        if (stacking->keepsUnmanagedAbove()) {
            return;
        }
        std::vector<xcb_window_t> own;
        if (overlay && overlay->handle() != nullptr) {
            own.push_back(static_cast<xcb_window_t>(overlay->winId()));
        }
        for (QWindow* window : WindowLevels::shared().orderedWindows()) {
            if (window->handle() != nullptr && isUnmanaged(*window)) {
                own.push_back(static_cast<xcb_window_t>(window->winId()));
            }
        }
        for (const xcb_window_t window : stacking->placesToRestate(own)) {
            if (!stacking->restate(ownWindowsConnection(), window)) {
                followAgain = true;
            }
        }
    }

    // Places on the screen (root coordinates) in `over`'s own coordinates.
    static QRegion regionOver(const QWindow& over, const std::vector<QRect>& places) {
        // The X server's pixels become Qt's, then the window's own.
        const RootSpace space = RootSpace::ofQtScreens();
        QRegion region;
        for (const QRect& place : places) {
            region += space.toQt(QRectF(place)).toAlignedRect().translated(-over.position());
        }
        return region;
    }

    // Where the program's own managed windows, and the other programs' windows that belong in
    // front (docks, windows kept above), stand over the overlay, in its coordinates.
    QRegion ownWindowsOver(const QWindow& over) {
        std::vector<xcb_window_t> ours;
        // Parked ones show nothing, though their frames may be kept above the others.
        std::vector<xcb_window_t> parked;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            // Windows no window manager stacks (menus, tooltips, other overlays) go in front of
            // the overlay when they are shown.
            const bool unmanaged = window->flags().testFlag(Qt::BypassWindowManagerHint) ||
                                   window->type() == Qt::Popup || window->type() == Qt::ToolTip;
            if (window == &over || window->handle() == nullptr || !window->isVisible() ||
                unmanaged) {
                continue;
            }
            (hasParkedMark(*window) ? parked : ours)
                .push_back(static_cast<xcb_window_t>(window->winId()));
        }
        std::vector<QRect> places = stacking->placesOf(ours);
        const std::vector<QRect> others = stacking->placesKeptInFront(parked);
        places.insert(places.end(), others.begin(), others.end());
        return regionOver(over, places);
    }

    // A compositing manager owns the selection while it runs; XFixes reports each new owner
    // and the owner's end.
    void watchSelection() {
        const xcb_query_extension_reply_t* xfixes =
            xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (xfixes == nullptr || !xfixes->present) {
            return;
        }
        // The server speaks the extension only once the version is agreed.
        takeReply(connection, xcb_xfixes_query_version_reply,
                  xcb_xfixes_query_version(connection, 5, 0), kWho, "agreeing on XFixes", root);
        xfixesFirstEvent = xfixes->first_event;
        xcb_xfixes_select_selection_input(
            connection, root, compositorSelection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(connection);
    }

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
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(impl_->connection));
    for (int i = 0; i < impl_->screen && screens.rem > 1; ++i) {
        xcb_screen_next(&screens);
    }
    impl_->root = screens.data->root;
    impl_->compositorSelection =
        internAtom(impl_->connection, ("_NET_WM_CM_S" + std::to_string(impl_->screen)).c_str());
    if (impl_->compositorSelection != XCB_ATOM_NONE) {
        impl_->watchSelection();
    }
    impl_->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(impl_->connection),
                                                        QSocketNotifier::Read);
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated,
                     [impl = impl_.get()] { impl->takeEvents(); });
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
    impl_->takeEvents();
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
    if (!window.flags().testFlag(Qt::BypassWindowManagerHint) || !impl_->usable()) {
        raise(window);
        return;
    }
    // No window manager stacks it: it goes just in front of the other programs' windows, behind
    // any window in front of them (ours, window-manager menus), and a window the window manager
    // raises later comes in front of it.
    xcb_connection_t* own = impl_->ownWindowsConnection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (!impl_->stacking) {
        impl_->stacking = std::make_unique<OverlayStacking>(impl_->connection, impl_->root);
    }
    // From here on the window manager's restacks are followed.
    impl_->stacking->start();
    // Qt's requests so far (the map among them) reach the server before the tree is read.
    xcb_flush(own);
    std::optional<xcb_window_t> sibling;
    // The window found may go before the place reaches the server; another is looked for then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        sibling = frontmostForeignTopLevel(impl_->connection, impl_->root, id);
        impl_->takeEvents();
        if (!sibling || impl_->stacking->carryOut(own, id, *sibling, true)) {
            break;
        }
        sibling.reset();
    }
    if (!sibling) {
        const uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(own, id, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        xcb_flush(own);
    }
    impl_->overlay = &window;
    impl_->stacking->placed(id, sibling);
    impl_->followIfStarted();
}

void X11WindowCompositing::keepInFront(QWindow& overlay, uint32_t windowNumber) {
    if (!impl_->stacking || &overlay != impl_->overlay.data() || !impl_->usable()) {
        return;
    }
    // The overlay's last place is taken in first: the window belongs in front of it from there.
    impl_->takeEvents();
    impl_->stacking->keepInFront(windowNumber);
    impl_->follow();
}

QRegion X11WindowCompositing::overlayCutouts(const QWindow& overlay) const {
    if (&overlay == impl_->overlay.data()) {
        return impl_->cutouts;
    }
    const auto own = impl_->ownCutouts.find(&overlay);
    return own != impl_->ownCutouts.end() ? own->second : QRegion();
}

void X11WindowCompositing::raise(QWindow& window) {
    // A restack the window manager gives no focus with.
    raiseWindow(window);
    if (isUnmanaged(window) && impl_->usable()) {
        // Raised to the top of everything, it goes back behind the windows of ours in front of
        // it, and stays there through the window manager's restacks.
        if (!impl_->stacking) {
            impl_->stacking = std::make_unique<OverlayStacking>(impl_->connection, impl_->root);
        }
        impl_->stacking->start();
    }
    // A window of ours raised in front of an unmanaged one of ours comes in front of it too.
    impl_->followIfStarted();
}

bool X11WindowCompositing::standInFrontInOrder(const std::vector<QWindow*>& windows) const {
    xcb_connection_t* own = qtConnection();
    if (!impl_->usable() || own == nullptr) {
        return false;
    }
    std::vector<xcb_window_t> clients;
    for (QWindow* window : windows) {
        if (window->handle() == nullptr) {
            return false;
        }
        clients.push_back(static_cast<xcb_window_t>(window->winId()));
    }
    // Qt's requests so far (a map, a raise) reach the server before the tree is read.
    xcb_flush(own);
    const bool inPlace = x11::standInFrontInOrder(impl_->connection, impl_->root, clients);
    impl_->takeEvents();
    return inPlace;
}

bool X11WindowCompositing::park(QWindow& window) {
    xcb_connection_t* connection = qtConnection();
    if (!window.isVisible() || connection == nullptr || !canPark(connection)) {
        return false;
    }
    // Where the window manager's compositor draws every window it manages under the overlay,
    // ours show through holes cut for them, and there it draws a parked window as it was.
    // And a parked window stays kept above the others over the whole screen: where the window
    // manager gives no window opening under such a window the keyboard (marco), none would get
    // it.
    if (impl_->stacking &&
        (impl_->stacking->keepsUnmanagedAbove() || impl_->stacking->refusesFocusUnderKeptAbove())) {
        return false;
    }
    // On Qt's connection, so the shape follows what Qt asked of the window before. A window
    // shaped to nothing takes no input either; Qt's WindowTransparentForInput is left alone, as
    // a change of it has Qt write the window's type, state and hints anew, each of which the
    // window manager reads and answers by drawing the window's frame again.
    parkWindow(connection, static_cast<xcb_window_t>(window.winId()));
    window.setProperty(kParkedProperty, true);
    impl_->followIfStarted();
    return true;
}

void X11WindowCompositing::unpark(QWindow& window) {
    xcb_connection_t* connection = qtConnection();
    if (!isParked(window) || connection == nullptr) {
        return;
    }
    window.setProperty(kParkedProperty, QVariant());
    unparkWindow(connection, static_cast<xcb_window_t>(window.winId()));
    impl_->followIfStarted();
}

bool X11WindowCompositing::isParked(const QWindow& window) const {
    return hasParkedMark(window);
}

void X11WindowCompositing::setBlurBehind(QWindow& window, bool enabled) {
    x11::setBlurBehind(window, enabled);
}

bool X11WindowCompositing::fillsWithColor() const {
    return x11::qtConnection() != nullptr;
}

void X11WindowCompositing::fillWithColor(QWindow& window, const QColor& color) {
    x11::fillWithColor(window, color);
}

QRect X11WindowCompositing::geometryOnScreen(QWindow& window) const {
    if (!impl_->usable()) {
        return WindowCompositing::geometryOnScreen(window);
    }
    xcb_connection_t* c = impl_->ownWindowsConnection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_translate_coordinates_cookie_t origin =
        xcb_translate_coordinates(c, id, impl_->root, 0, 0);
    const xcb_get_geometry_cookie_t size = xcb_get_geometry(c, id);
    const auto place = takeReply(c, xcb_translate_coordinates_reply, origin, kWho,
                                 "finding a window on the screen", id);
    const auto geometry =
        takeReply(c, xcb_get_geometry_reply, size, kWho, "reading a window's size", id);
    if (!place || !geometry) {
        return WindowCompositing::geometryOnScreen(window);
    }
    return RootSpace::ofQtScreens()
        .toQt(QRectF(place->dst_x, place->dst_y, geometry->width, geometry->height))
        .toRect();
}

std::optional<bool> X11WindowCompositing::isCoveredAt(QWindow& window, QPointF point) const {
    if (!impl_->usable() || window.handle() == nullptr) {
        return std::nullopt;
    }
    // Our unframed windows are those Qt made; the caller knows where they lie.
    const QPointF inRoot = RootSpace::ofQtScreens().toRoot(point);
    const auto front = frontmostInFront(
        impl_->connection, impl_->root, static_cast<xcb_window_t>(window.winId()),
        static_cast<int>(std::floor(inRoot.x())), static_cast<int>(std::floor(inRoot.y())),
        ClientWindows::of(qtConnection()));
    impl_->takeEvents();
    if (!front) {
        return std::nullopt;
    }
    return front->has_value();
}

std::optional<int> X11WindowCompositing::inputShapeRectangles(uint32_t window) const {
    if (!impl_->usable()) {
        return std::nullopt;
    }
    const auto reply =
        takeReply(impl_->connection, xcb_shape_get_rectangles_reply,
                  xcb_shape_get_rectangles(impl_->connection, window, XCB_SHAPE_SK_INPUT), kWho,
                  "reading the input shape", window);
    impl_->takeEvents();
    if (!reply) {
        return std::nullopt;
    }
    return static_cast<int>(reply->rectangles_len);
}

} // namespace platform::x11
