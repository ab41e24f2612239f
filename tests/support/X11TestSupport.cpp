/*
 * Gives the X11 tests their view of a display and the means to act on it. X11Probe holds one xcb
 * connection: its queries are round trips that answer with an empty value on failure, and its
 * window manager requests go out as client messages whose effect the caller has to wait for.
 * waitUntil drives Qt's event loop until a condition holds, woken by a probe's socket and a short
 * timer. The process classes start helper programs, or a nested X server with its window manager,
 * read their readiness from standard output, and stop them on destruction. Keep the order of
 * start, wait, then use: a started process is not yet one that can serve.
 */
#include "support/X11TestSupport.h"

#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/WindowSuckManager.h"
#include "platform/Desktop.h"
#include "platform/ManualClock.h"
#include "platform/x11/X11Backends.h"
#include "platform/x11/X11Desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>

#include <xcb/res.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <sstream>

namespace quorvane::testing::x11 {

namespace {

// Starts from this process's own environment, so PATH and the rest carry over to the child. An
// empty display leaves DISPLAY as it was inherited.
QProcessEnvironment environmentFor(const std::string& display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!display.empty()) {
        environment.insert("DISPLAY", QString::fromStdString(display));
    }
    return environment;
}

// Waits for a process's state without sleeping: Qt's own bounded waits on the child.
bool waitForFinished(QProcess& process, std::chrono::milliseconds timeout) {
    // QProcess::waitForFinished answers false for a process that has already ended, which would
    // read as a timeout; so an ended process counts as finished here.
    if (process.state() == QProcess::NotRunning) {
        return true;
    }
    return process.waitForFinished(static_cast<int>(timeout.count()));
}

} // namespace

// GoogleTest picks this operator up when it prints a Rect in a failed expectation. Rect{10, 20,
// 300, 200} comes out as (10, 20, 300 x 200).
std::ostream& operator<<(std::ostream& out, const Rect& rect) {
    return out << "(" << rect.x << ", " << rect.y << ", " << rect.width << " x " << rect.height
               << ")";
}

// Compares the four edges, not the sizes, so errors in position and size add up. With a tolerance
// of 2, {0, 0, 100, 50} and {2, 0, 100, 50} match, but {2, 0, 101, 50} does not: its right edge is
// at 103, three away from 100, though x and width are each within 2.
bool nearlyEqual(const Rect& a, const Rect& b, int tolerance) {
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance &&
           std::abs(a.x + a.width - b.x - b.width) <= tolerance &&
           std::abs(a.y + a.height - b.y - b.height) <= tolerance;
}

// The variable is read at each call. An unset one becomes an empty string, since a std::string
// must not be built from a null pointer.
std::string testDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr ? std::string(display) : std::string();
}

// Needs a running QGuiApplication with a primary screen, as the geometry comes from Qt and not
// from a probe.
Rect screenRect() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return Rect{screen.x(), screen.y(), screen.width(), screen.height()};
}

// xcb numbers the requests of a connection one after another, so the sequence number of a fresh
// request marks the present place in that count. Waiting for its reply also means the server has
// dealt with all requests sent before it.
unsigned requestMark(xcb_connection_t* connection) {
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(connection);
    std::free(xcb_get_input_focus_reply(connection, cookie, nullptr));
    return cookie.sequence;
}

// With a mark of 10, three requests take the numbers 11 to 13 and the closing round trip 14: 14 -
// 10 - 1 = 3. The subtraction is unsigned, so it stays right when the count wraps around. Both
// marks must come from the same connection.
unsigned requestsSince(xcb_connection_t* connection, unsigned mark) {
    // The round trip that counts them is not one of them.
    return requestMark(connection) - mark - 1;
}

// --- X11Probe -------------------------------------------------------------------------------

struct X11Probe::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    // Atoms already asked for, by name. The server keeps an atom's number for as long as it runs,
    // so one round trip for each name is enough.
    std::map<std::string, xcb_atom_t> atoms;
    // The pixmap that setRootBackground made and this probe owns, or XCB_NONE when there is none
    // to free.
    xcb_pixmap_t rootBackground = XCB_NONE;
    // Set between this probe's own press and release, so that the destructor knows whether a
    // button is still held down.
    bool pressedLeftButton = false;

    // The 0 passed as only_if_exists lets the server create an atom it does not know yet, so a
    // name that nobody has used still gets a number. The first answer is kept for the life of the
    // probe.
    xcb_atom_t atom(const std::string& name) {
        if (auto found = atoms.find(name); found != atoms.end()) {
            return found->second;
        }
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : XCB_NONE;
        std::free(reply);
        atoms[name] = value;
        return value;
    }

    // Reads at most 4096 units of four bytes. A missing property, a window that is gone and a
    // property of another type all give an empty list: for a wrong type the server reports the
    // real type but sends no data.
    std::vector<uint32_t> cardinals(xcb_window_t window, const std::string& property,
                                    xcb_atom_t type) {
        std::vector<uint32_t> values;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom(property), type, 0, 4096),
            nullptr);
        if (reply != nullptr && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            // The length is in bytes, the list in 32-bit values: 12 bytes make 3 entries. The data
            // belongs to the reply, so it is copied before the reply is freed.
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    // Accepts any property type, because titles come both as STRING and as UTF8_STRING; only the
    // 8-bit format is required. The bytes are passed on without conversion.
    std::string text(xcb_window_t window, xcb_atom_t property) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
            nullptr);
        std::string value;
        if (reply != nullptr && reply->format == 8) {
            // The value in the reply has no terminating zero, so its length has to be given.
            value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<size_t>(xcb_get_property_value_length(reply)));
        }
        std::free(reply);
        return value;
    }

    std::string atomName(xcb_atom_t value) {
        xcb_get_atom_name_reply_t* reply =
            xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, value), nullptr);
        std::string name;
        if (reply != nullptr) {
            name.assign(xcb_get_atom_name_name(reply),
                        static_cast<size_t>(xcb_get_atom_name_name_length(reply)));
        }
        std::free(reply);
        return name;
    }
};

// A failed connection is reported as a test failure but leaves a probe that can still be asked
// connected(). Its root stays XCB_NONE, and no event is selected.
X11Probe::X11Probe(const std::string& display)
    : impl_(std::make_unique<Impl>()) {
    const std::string name = display.empty() ? testDisplay() : display;
    // A null name makes xcb look up DISPLAY for itself. xcb_connect answers an object even on
    // failure, so the error has to be asked for separately.
    impl_->connection = xcb_connect(name.empty() ? nullptr : name.c_str(), nullptr);
    if (xcb_connection_has_error(impl_->connection) != 0) {
        ADD_FAILURE() << "cannot connect to the X display \"" << name
                      << "\": X11 tests run inside scripts/x11-session (scripts/test does it)";
        return;
    }
    impl_->root = xcb_setup_roots_iterator(xcb_get_setup(impl_->connection)).data->root;
    // Wakes waitUntil whenever windows come, go, move or change a property.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(impl_->connection, impl_->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(impl_->connection);
}

// Undoes what the probe left on the display, which the tests share: first the root background,
// then a button still held. Both need a working connection, so a broken one goes straight to the
// disconnect.
X11Probe::~X11Probe() {
    if (connected()) {
        clearRootBackground();
        if (impl_->pressedLeftButton) {
            releaseLeftButton();
        }
        // The X server drops the requests of a client that closes its connection before the
        // server read them: a release sent just before, on a busy machine, never came, and the
        // button stayed down for every test after it on the same display.
        sync();
    }
    // Also called after a failed connect, since the connection object has to be freed then too.
    xcb_disconnect(impl_->connection);
}

// An xcb connection that has failed stays failed, so this also turns false for good when the
// server goes away later.
bool X11Probe::connected() const {
    return xcb_connection_has_error(impl_->connection) == 0;
}

uint32_t X11Probe::root() const {
    return impl_->root;
}

// The descriptor still belongs to xcb: it may be watched, as waitUntil does, but not read from or
// closed by the caller.
int X11Probe::fileDescriptor() const {
    return xcb_get_file_descriptor(impl_->connection);
}

// What the events say does not matter here; they serve to wake a waiting loop. xcb hands each one
// over as allocated memory that the caller frees.
void X11Probe::drainEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(impl_->connection)) {
        std::free(event);
    }
}

// The server handles the requests of one connection in order, so the reply to this one shows that
// the earlier ones were carried out. It says nothing about whether a window manager has acted on a
// message yet.
void X11Probe::sync() {
    std::free(xcb_get_input_focus_reply(impl_->connection, xcb_get_input_focus(impl_->connection),
                                        nullptr));
}

// The detail of 0 makes the motion absolute, in root coordinates; a 1 would make it relative. The
// request is flushed but not waited for.
void X11Probe::movePointer(int x, int y) {
    xcb_test_fake_input(impl_->connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, impl_->root,
                        static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
    xcb_flush(impl_->connection);
}

// The press happens wherever the pointer is at that moment, so movePointer comes first. It stays
// down until releaseLeftButton or the destructor.
void X11Probe::pressLeftButton() {
    xcb_test_fake_input(impl_->connection, XCB_BUTTON_PRESS, XCB_BUTTON_INDEX_1, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    xcb_flush(impl_->connection);
    impl_->pressedLeftButton = true;
}

void X11Probe::releaseLeftButton() {
    xcb_test_fake_input(impl_->connection, XCB_BUTTON_RELEASE, XCB_BUTTON_INDEX_1, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    xcb_flush(impl_->connection);
    impl_->pressedLeftButton = false;
}

// Asks the server for the pointer's state, so it also sees a button pressed by another client,
// which pressedLeftButton does not. A failed query counts as not down.
bool X11Probe::isLeftButtonDown() {
    xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(
        impl_->connection, xcb_query_pointer(impl_->connection, impl_->root), nullptr);
    const bool down = pointer != nullptr && (pointer->mask & XCB_BUTTON_MASK_1) != 0;
    std::free(pointer);
    return down;
}

// An EWMH window manager names a window of its own in this root property. A missing property and a
// value of None both count as no manager.
bool X11Probe::hasWindowManager() {
    const auto check = impl_->cardinals(impl_->root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    return !check.empty() && check[0] != XCB_NONE;
}

// Finds the process through the window manager's check window. The X-Resource extension answers
// which local process made the connection that owns the window, so the manager need not have set
// _NET_WM_PID.
std::optional<int32_t> X11Probe::windowManagerPid() {
    const auto check = impl_->cardinals(impl_->root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    if (check.empty() || check[0] == XCB_NONE) {
        return std::nullopt;
    }
    xcb_res_client_id_spec_t wanted{check[0], XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_res_query_client_ids_reply_t* reply = xcb_res_query_client_ids_reply(
        impl_->connection, xcb_res_query_client_ids(impl_->connection, 1, &wanted), nullptr);
    std::optional<int32_t> pid;
    if (reply != nullptr) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem > 0;
             xcb_res_client_id_value_next(&it)) {
            // The reply may hold entries of other kinds, so the mask is checked, and so is that a
            // value is there at all, before the value is read as a process id.
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
                xcb_res_client_id_value_value_length(it.data) >= 1) {
                pid = static_cast<int32_t>(*xcb_res_client_id_value_value(it.data));
            }
        }
    }
    std::free(reply);
    return pid;
}

// A compositor owns the selection _NET_WM_CM_Sn for its screen n. The name is fixed to screen 0
// here, which matches the root that the constructor takes from the first screen.
bool X11Probe::hasCompositor() {
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        impl_->connection, xcb_get_selection_owner(impl_->connection, impl_->atom("_NET_WM_CM_S0")),
        nullptr);
    const bool owned = reply != nullptr && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

std::vector<uint32_t> X11Probe::clientList() {
    return impl_->cardinals(impl_->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
}

// EWMH orders this list from bottom to top, while _NET_CLIENT_LIST goes by the age of the windows.
// Both name the clients and not their frames.
std::vector<uint32_t> X11Probe::stackingList() {
    return impl_->cardinals(impl_->root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
}

// Direct children only, from bottom to top as the server stacks them. A window that is gone and
// one without children look the same: an empty list.
std::vector<uint32_t> X11Probe::children(uint32_t window) {
    std::vector<uint32_t> result;
    xcb_query_tree_reply_t* reply =
        xcb_query_tree_reply(impl_->connection, xcb_query_tree(impl_->connection, window), nullptr);
    if (reply != nullptr) {
        const xcb_window_t* children = xcb_query_tree_children(reply);
        result.assign(children, children + xcb_query_tree_children_length(reply));
    }
    std::free(reply);
    return result;
}

// Answers the ancestor that is a direct child of the root. For a client in a wrapper in a frame it
// takes three queries and returns the frame; a window directly under the root returns itself. The
// root, a window that goes away on the way up, or one nested deeper than eight levels gives
// XCB_NONE.
uint32_t X11Probe::topLevel(uint32_t window) {
    // Up from the window: a client lies a level or two deep in its frame (kwin and icewm wrap
    // it once more).
    for (int depth = 0; depth < 8 && window != XCB_NONE && window != impl_->root; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
            impl_->connection, xcb_query_tree(impl_->connection, window), nullptr);
        if (tree == nullptr) {
            return XCB_NONE;
        }
        const uint32_t parent = tree->parent;
        std::free(tree);
        if (parent == impl_->root) {
            return window;
        }
        window = parent;
    }
    return XCB_NONE;
}

// Both windows have to be direct children of the root, so pass a framed client through topLevel
// first. In the order {A, B, C}, C is in front of A; a window is not in front of itself, and one
// that is not found gives false.
bool X11Probe::isInFront(uint32_t front, uint32_t back) {
    const std::vector<uint32_t> order = children(impl_->root); // bottom to top
    const auto f = std::find(order.begin(), order.end(), front);
    const auto b = std::find(order.begin(), order.end(), back);
    return f != order.end() && b != order.end() && f > b;
}

// Builds a text for failure messages, topmost window first. The windows are asked about one by one
// while the display goes on changing, so each answer may be missing and has a printable
// substitute.
std::string X11Probe::describeStacking() {
    std::vector<uint32_t> order = children(impl_->root);
    // The server lists from bottom to top; a reader looks for the window in front.
    std::reverse(order.begin(), order.end());
    std::ostringstream lines;
    for (uint32_t window : order) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            impl_->connection, xcb_get_window_attributes(impl_->connection, window), nullptr);
        const bool viewable =
            attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        const bool unmanaged = attributes != nullptr && attributes->override_redirect != 0;
        std::free(attributes);
        if (!viewable) {
            continue;
        }
        // A frame shows its client's title and process; a window of its own, its own.
        uint32_t shown = window;
        // The first direct child with a title stands for the client. Without one the window
        // describes itself, which covers unmanaged windows.
        for (uint32_t inner : children(window)) {
            if (!title(inner).empty()) {
                shown = inner;
                break;
            }
        }
        // The place is that of the outer window even when title and process come from the client
        // within it.
        const auto place = clientRect(window);
        const auto pid = netWmPid(shown);
        lines << "0x" << std::hex << window << std::dec << (unmanaged ? " unmanaged" : "") << " at "
              << (place ? *place : Rect{}) << " \"" << title(shown) << "\" pid "
              << (pid ? std::to_string(*pid) : "none") << "\n";
    }
    // The managed windows that do not show (minimised ones among them), and the keyboard's.
    for (uint32_t client : clientList()) {
        // Clients that are viewable were already listed above through their frames. WM_STATE tells
        // a minimised one (3) from a withdrawn one (0).
        if (!isViewable(client)) {
            const auto state = wmState(client);
            lines << "not shown: 0x" << std::hex << client << std::dec << " \"" << title(client)
                  << "\" WM_STATE " << (state ? std::to_string(*state) : "none") << "\n";
        }
    }
    const uint32_t focus = inputFocus();
    lines << "the keyboard is in 0x" << std::hex << focus << std::dec << " \"" << title(focus)
          << "\"\n";
    return lines.str();
}

// _NET_WM_NAME is the UTF-8 title and wins; WM_NAME is read only when the first is missing or
// empty.
std::string X11Probe::title(uint32_t window) {
    std::string title = impl_->text(window, impl_->atom("_NET_WM_NAME"));
    return title.empty() ? impl_->text(window, XCB_ATOM_WM_NAME) : title;
}

// This is what the client itself wrote on its window, so a client that sets nothing has no pid
// here.
std::optional<int32_t> X11Probe::netWmPid(uint32_t window) {
    const auto values = impl_->cardinals(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    if (values.empty()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(values[0]);
}

// The property holds atoms, and each is turned into its name with a round trip of its own, so
// tests can compare against texts such as _NET_WM_STATE_ABOVE.
std::vector<std::string> X11Probe::netWmState(uint32_t window) {
    std::vector<std::string> names;
    for (uint32_t value : impl_->cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM)) {
        names.push_back(impl_->atomName(value));
    }
    return names;
}

// XCB_NONE stands both for a missing property and for a manager that says no window is active.
uint32_t X11Probe::activeWindow() {
    const auto values = impl_->cardinals(impl_->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return values.empty() ? XCB_NONE : values[0];
}

// The answer need not be a window: X uses 0 for no focus and 1 for focus that follows the
// pointer's root.
uint32_t X11Probe::inputFocus() {
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(
        impl_->connection, xcb_get_input_focus(impl_->connection), nullptr);
    const uint32_t focus = reply != nullptr ? reply->focus : XCB_NONE;
    std::free(reply);
    return focus;
}

// Viewable means mapped along with all its ancestors. A window fully covered by others is still
// viewable; one inside an unmapped frame is not.
bool X11Probe::isViewable(uint32_t window) {
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        impl_->connection, xcb_get_window_attributes(impl_->connection, window), nullptr);
    const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

std::optional<Rect> X11Probe::clientRect(uint32_t window) {
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
        impl_->connection, xcb_get_geometry(impl_->connection, window), nullptr);
    // GetGeometry gives a position relative to the parent, which for a framed client is the frame.
    // Translating the window's own corner (0, 0) to the root gives the place on the screen
    // instead.
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        impl_->connection, xcb_translate_coordinates(impl_->connection, window, impl_->root, 0, 0),
        nullptr);
    std::optional<Rect> rect;
    // The window may go away between the two requests, so both answers are needed; half a
    // rectangle is not given out.
    if (geometry != nullptr && origin != nullptr) {
        rect = Rect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    }
    std::free(geometry);
    std::free(origin);
    return rect;
}

// Grows the client's rectangle by what the window manager says its frame adds, in the EWMH order
// left, right, top, bottom. A client at {100, 120, 400, 300} with extents 1, 1, 20, 5 gives {99,
// 100, 402, 325}. Without the four values the client's own rectangle is the answer.
std::optional<Rect> X11Probe::frameRect(uint32_t window) {
    std::optional<Rect> rect = clientRect(window);
    const auto extents = impl_->cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    if (rect && extents.size() == 4) {
        const int left = static_cast<int>(extents[0]);
        const int right = static_cast<int>(extents[1]);
        const int top = static_cast<int>(extents[2]);
        const int bottom = static_cast<int>(extents[3]);
        rect = Rect{rect->x - left, rect->y - top, rect->width + left + right,
                    rect->height + top + bottom};
    }
    return rect;
}

// By ICCCM the property's type is the WM_STATE atom itself, and its first value is the state: 0
// withdrawn, 1 normal, 3 iconic.
std::optional<uint32_t> X11Probe::wmState(uint32_t window) {
    const xcb_atom_t wmState = impl_->atom("WM_STATE");
    const auto values = impl_->cardinals(window, "WM_STATE", wmState);
    if (values.empty()) {
        return std::nullopt;
    }
    return values[0];
}

namespace {

// EWMH requests are sent to the root while the event names the window they are about. The two
// substructure masks bring them to the window manager, which has selected those events on the
// root. The event is only queued here; the callers sync.
void sendToRootOf(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
                  xcb_atom_t type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    for (size_t i = 0; i < data.size(); ++i) {
        message.data.data32[i] = data[i];
    }
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
}

// The EWMH source indication for pagers and direct user actions; window managers may treat
// requests from ordinary applications with more restraint.
constexpr uint32_t kSourcePager = 2;

} // namespace

// One message has room for two states, so only the first two names are used; pairs such as the
// horizontal and vertical maximised states can thus change together. The window manager acts after
// this returns, so wait for netWmState to show the change.
void X11Probe::changeWindowState(uint32_t window, bool add,
                                 const std::vector<std::string>& states) {
    const xcb_atom_t first = states.empty() ? XCB_NONE : impl_->atom(states[0]);
    const xcb_atom_t second = states.size() < 2 ? XCB_NONE : impl_->atom(states[1]);
    // The first value is the action, 1 to add and 0 to remove; an unused second state has to be 0.
    sendToRootOf(impl_->connection, impl_->root, window, impl_->atom("_NET_WM_STATE"),
                 {add ? 1u : 0u, first, second, kSourcePager, 0});
    sync();
}

void X11Probe::setDesktopCount(uint32_t count) {
    sendToRootOf(impl_->connection, impl_->root, impl_->root,
                 impl_->atom("_NET_NUMBER_OF_DESKTOPS"), {count, 0, 0, 0, 0});
    sync();
}

// Desktops are counted from 0. The request only asks; currentDesktop shows when the window manager
// has followed it.
void X11Probe::showDesktop(uint32_t index) {
    sendToRootOf(impl_->connection, impl_->root, impl_->root, impl_->atom("_NET_CURRENT_DESKTOP"),
                 {index, XCB_CURRENT_TIME, 0, 0, 0});
    sync();
}

// Here the source indication is the second value, right after the desktop, unlike in the
// _NET_WM_STATE message.
void X11Probe::moveToDesktop(uint32_t window, uint32_t index) {
    sendToRootOf(impl_->connection, impl_->root, window, impl_->atom("_NET_WM_DESKTOP"),
                 {index, kSourcePager, 0, 0, 0});
    sync();
}

// A window shown on all desktops has the value 0xFFFFFFFF, which is passed on as it is.
std::optional<uint32_t> X11Probe::desktopOf(uint32_t window) {
    const auto values = impl_->cardinals(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL);
    return values.empty() ? std::nullopt : std::optional<uint32_t>(values[0]);
}

std::optional<uint32_t> X11Probe::currentDesktop() {
    const auto values = impl_->cardinals(impl_->root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL);
    return values.empty() ? std::nullopt : std::optional<uint32_t>(values[0]);
}

// Paints a pixmap as large as the screen in one colour and names it in _XROOTPMAP_ID, where
// compositors and other clients look for the wallpaper. An earlier background is cleared first, so
// there is at most one pixmap to free.
void X11Probe::setRootBackground(uint32_t rgb) {
    clearRootBackground();
    xcb_connection_t* c = impl_->connection;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, impl_->root, screen->width_in_pixels,
                      screen->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // A depth-24 TrueColor root takes the colour as its pixel value.
    const uint32_t foreground = rgb & 0xffffffu;
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &foreground);
    const xcb_rectangle_t all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);
    // The fill was queued before this, and the server works in order, so the context can go at
    // once. The pixmap has to stay: the property holds just its number.
    xcb_free_gc(c, gc);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, impl_->root, impl_->atom("_XROOTPMAP_ID"),
                        XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    impl_->rootBackground = pixmap;
    sync();
}

void X11Probe::clearRootBackground() {
    if (impl_->rootBackground == XCB_NONE) {
        return;
    }
    // The property goes before the pixmap, so nobody who reads it afterwards finds the number of a
    // freed pixmap. Calling this without a background does nothing.
    xcb_delete_property(impl_->connection, impl_->root, impl_->atom("_XROOTPMAP_ID"));
    xcb_free_pixmap(impl_->connection, impl_->rootBackground);
    impl_->rootBackground = XCB_NONE;
    sync();
}

// x and y are root coordinates and are made relative to the window for the request. A point
// outside the window makes the server refuse it, which gives no value.
std::optional<uint32_t> X11Probe::ownPixel(uint32_t window, int x, int y) {
    const auto place = clientRect(window);
    if (!place) {
        return std::nullopt;
    }
    // A window's contents are its own under a compositor (each window is drawn off the screen):
    // GetImage reads them even where another window covers it.
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(impl_->connection,
                            xcb_get_image(impl_->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                          static_cast<int16_t>(x - place->x),
                                          static_cast<int16_t>(y - place->y), 1, 1, ~0u),
                            nullptr);
    std::optional<uint32_t> pixel;
    if (image != nullptr && xcb_get_image_data_length(image) >= 4) {
        uint32_t value = 0;
        std::memcpy(&value, xcb_get_image_data(image), sizeof value);
        // In a depth-32 window the top byte is alpha and is kept, as in 0x80ff0000. At other
        // depths it carries no meaning and is cleared, so that a test can compare plain colours
        // such as 0xff0000.
        pixel = image->depth == 32 ? value : value & 0xffffffu;
    }
    std::free(image);
    return pixel;
}

// Tells whether a root point lies within the window's bounding shape. A window with no shape set
// answers with its plain rectangle, so the same check works for it; an empty shape holds no point.
std::optional<bool> X11Probe::shapeHolds(uint32_t window, int x, int y) {
    const auto place = clientRect(window);
    xcb_shape_get_rectangles_reply_t* shape = xcb_shape_get_rectangles_reply(
        impl_->connection,
        xcb_shape_get_rectangles(impl_->connection, window, XCB_SHAPE_SK_BOUNDING), nullptr);
    std::optional<bool> holds;
    if (place && shape != nullptr) {
        const xcb_rectangle_t* rectangles = xcb_shape_get_rectangles_rectangles(shape);
        const int count = xcb_shape_get_rectangles_rectangles_length(shape);
        const int inX = x - place->x;
        const int inY = y - place->y;
        // The right and bottom edges are outside: a rectangle at x 0 with a width of 10 holds 0 to
        // 9.
        holds = std::any_of(rectangles, rectangles + count, [&](const xcb_rectangle_t& r) {
            return inX >= r.x && inX < r.x + r.width && inY >= r.y && inY < r.y + r.height;
        });
    }
    std::free(shape);
    return holds;
}

// The property scales opacity to the full 32-bit range: 0xffffffff is 1.0 and 0x7fffffff about
// 0.5. A window without it is opaque.
double X11Probe::opacity(uint32_t window) {
    const auto values = impl_->cardinals(window, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL);
    return values.empty() ? 1.0 : values[0] / double(0xffffffffu);
}

// Replaces the whole list. An empty one leaves the property in place with no values, which reads
// back as an empty list.
void X11Probe::setRootWindows(const std::string& property, const std::vector<uint32_t>& windows) {
    xcb_change_property(impl_->connection, XCB_PROP_MODE_REPLACE, impl_->root,
                        impl_->atom(property), XCB_ATOM_WINDOW, 32,
                        static_cast<uint32_t>(windows.size()), windows.data());
    sync();
}

// --- waiting --------------------------------------------------------------------------------

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               X11Probe* probe) {
    // Without a probe from the caller, one is made for this wait, since its connection has
    // selected the root's events. With no display at all the timer alone drives the wait.
    std::unique_ptr<X11Probe> ownProbe;
    if (probe == nullptr && !testDisplay().empty()) {
        ownProbe = std::make_unique<X11Probe>();
        probe = ownProbe.get();
    }
    // Declared after the probe so that it is destroyed first: the notifier must not outlive the
    // descriptor it watches.
    std::unique_ptr<QSocketNotifier> notifier;
    if (probe != nullptr && probe->connected()) {
        notifier =
            std::make_unique<QSocketNotifier>(probe->fileDescriptor(), QSocketNotifier::Read);
        // The events have to be read here, or the descriptor would stay readable and the notifier
        // would fire over and over.
        QObject::connect(notifier.get(), &QSocketNotifier::activated,
                         [probe] { probe->drainEvents(); });
    }
    // Some conditions change without an event reaching this process (another process's state):
    // they are checked again at least this often.
    QTimer recheck;
    recheck.start(10);
    const QDeadlineTimer deadline(timeout);
    // The condition is checked before the deadline, so it runs at least once even with a timeout
    // of zero, and once more after the last wait.
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Blocks until something happens; the running timer makes sure that something does, so the
        // deadline is noticed about 10 ms late at worst unless a handler or the condition takes
        // longer.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// --- processes ------------------------------------------------------------------------------

bool waitForDesktop(platform::x11::X11Desktop& desktop, const std::function<bool()>& condition,
                    X11Probe* probe, std::chrono::milliseconds timeout) {
    // The order matters: the desktop takes in its X events first, then ManualClock runs until
    // idle, and the condition is checked last, so that it sees the results of both.
    return waitUntil(
        [&] {
            desktop.processPendingEvents();
            platform::dispatch::ManualClock::runUntilIdle();
            return condition();
        },
        timeout, probe);
}

// The shared objects are touched only once the backends are installed, and not at all when that
// fails. The caller owns the backends that come back.
std::unique_ptr<platform::x11::X11Backends> openDesktopWithPlacement(unsigned parts) {
    auto backends = platform::x11::X11Backends::install(parts);
    if (!backends) {
        return nullptr;
    }
    PanelResizeMonitor::shared();
    WindowSuckManager::shared();
    Accessibility::shared();
    return backends;
}

// The timeout counts for the start and again for the run, so a call can take about twice as long.
// A program that did not start or finish gives an error text and no output.
CommandResult runCommand(const QString& program, const QStringList& arguments,
                         const std::string& display, std::chrono::milliseconds timeout) {
    QProcess process;
    process.setProcessEnvironment(environmentFor(display.empty() ? testDisplay() : display));
    process.start(program, arguments);
    CommandResult result;
    if (!process.waitForStarted(static_cast<int>(timeout.count()))) {
        result.error = "cannot start " + program.toStdString();
        return result;
    }
    if (!waitForFinished(process, timeout)) {
        process.kill();
        process.waitForFinished(1000);
        result.error = program.toStdString() + " did not finish in time";
        return result;
    }
    // A program ended by a signal has no meaningful exit code, so -1 stands for it and cannot be
    // taken for success.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput().toStdString();
    result.error += process.readAllStandardError().toStdString();
    return result;
}

// The environment is fixed here, so a later change of DISPLAY in this process does not move the
// program to another display.
ClientProgram::ClientProgram(QString program, QStringList arguments, const std::string& display)
    : program_(std::move(program))
    , arguments_(std::move(arguments)) {
    process_.setProcessEnvironment(environmentFor(display.empty() ? testDisplay() : display));
}

ClientProgram::~ClientProgram() {
    kill();
}

bool ClientProgram::start() {
    process_.start(program_, arguments_);
    if (!process_.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << program_.toStdString() << ": "
                      << process_.errorString().toStdString();
        return false;
    }
    return true;
}

int64_t ClientProgram::pid() const {
    return process_.processId();
}

// A process that is still starting counts as running too.
bool ClientProgram::running() const {
    return process_.state() != QProcess::NotRunning;
}

// The wait after the kill collects the ended child, so the QProcess is not destroyed with its
// process still running.
void ClientProgram::kill() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

TestClient::TestClient(QStringList options, const std::string& display)
    : ClientProgram(QUORVANE_TEST_CLIENT, std::move(options), display) {}

// Ends the client politely before the base class destructor runs, which then finds nothing left to
// kill.
TestClient::~TestClient() {
    quit();
}

// Starts the client and reads its lines until it says ready. A line such as "window 4194310" adds
// that number to windows_, in the order printed. Lines after ready stay in the buffer for
// presses().
bool TestClient::start() {
    if (!ClientProgram::start()) {
        return false;
    }
    const QDeadlineTimer deadline(10000);
    QByteArray pending;
    while (!deadline.hasExpired()) {
        // Buffered lines are looked at first, because the wait only answers to new data. It gets
        // at least 1 ms, as a negative time would mean waiting without end.
        if (!process_.canReadLine() && !process_.waitForReadyRead(static_cast<int>(
                                           std::max<qint64>(1, deadline.remainingTime())))) {
            // A client that has exited will not get ready any more, so the failure is reported at
            // once and not after the full ten seconds.
            if (process_.state() == QProcess::NotRunning) {
                break;
            }
            continue;
        }
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            if (line == "ready") {
                return true;
            }
            if (line.startsWith("window ")) {
                windows_.push_back(line.mid(7).toUInt());
            }
        }
    }
    ADD_FAILURE() << "the test client did not get ready: "
                  << process_.readAllStandardError().toStdString();
    return false;
}

// Takes in the lines that have arrived so far and answers the running total for one window. It
// does not wait for a press, so call it within waitUntil. Lines of other kinds are read and
// dropped.
int TestClient::presses(size_t index) {
    process_.waitForReadyRead(0);
    while (process_.canReadLine()) {
        const QList<QByteArray> words = process_.readLine().trimmed().split(' ');
        if (words.size() >= 2 && words[0] == "press") {
            const size_t window = words[1].toUInt();
            // The line names the window by its index: a first "press 1" grows the list to two
            // entries and makes them 0 and 1.
            if (presses_.size() <= window) {
                presses_.resize(window + 1);
            }
            ++presses_[window];
        }
    }
    return index < presses_.size() ? presses_[index] : 0;
}

// The client reads whole lines, so the newline completes the command. The wait covers the writing
// only; what the command does shows later.
void TestClient::send(const std::string& command) {
    process_.write(QByteArray::fromStdString(command + "\n"));
    process_.waitForBytesWritten(5000);
}

// The end of its input is the client's signal to leave; one that is still there after five seconds
// is killed. A second call finds it gone and returns.
void TestClient::quit() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        kill();
    }
}

// --- PrivateXServer -------------------------------------------------------------------------

PrivateXServer::PrivateXServer() = default;

// A terminated server can still remove its lock file and socket; a killed one cannot, so the kill
// comes only after five seconds.
PrivateXServer::~PrivateXServer() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

bool PrivateXServer::start() {
    // -displayfd 1: the server picks a free display and writes its number once it listens.
    process_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (!process_.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start Xvfb";
        return false;
    }
    // The server reports its display only once it is set up (its keymap compiled by xkbcomp
    // among the rest), which a loaded machine can stretch well past ten seconds.
    const QDeadlineTimer deadline(30000);
    // Waits for a complete line, since a number read in part would name another display.
    while (!process_.canReadLine()) {
        if (deadline.hasExpired() || !process_.waitForReadyRead(static_cast<int>(
                                         std::max<qint64>(1, deadline.remainingTime())))) {
            ADD_FAILURE() << "Xvfb did not report a display: "
                          << process_.readAllStandardError().toStdString();
            return false;
        }
    }
    // The server writes the bare number, so a line of 99 becomes the display name :99.
    display_ = ":" + process_.readLine().trimmed().toStdString();
    return true;
}

namespace {
// The line that openbox's startup command echoes; start() looks for exactly this text among the
// other output.
constexpr const char* kWindowManagerStarted = "quorvane-nested-window-manager-started";
} // namespace

NestedXSession::NestedXSession() = default;

// The window manager goes first, while its server is still there; the other way round it would
// lose its display and end with an error.
NestedXSession::~NestedXSession() {
    for (QProcess* process : {&windowManager_, &server_}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
}

// Brings up the server, then the window manager on the display it reports, and returns true once
// both are ready for clients. After a failure the destructor still stops whatever was started.
bool NestedXSession::start(const QString& size) {
    // In a window on the test display; -displayfd 1: it writes its display once it listens.
    server_.start("Xephyr", {"-displayfd", "1", "-screen", size, "-resizeable", "-no-host-grab",
                             "-nolisten", "tcp"});
    if (!server_.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start Xephyr";
        return false;
    }
    const QDeadlineTimer deadline(30000);
    while (!server_.canReadLine()) {
        if (deadline.hasExpired() || !server_.waitForReadyRead(static_cast<int>(
                                         std::max<qint64>(1, deadline.remainingTime())))) {
            ADD_FAILURE() << "Xephyr did not report a display: "
                          << server_.readAllStandardError().toStdString();
            return false;
        }
    }
    display_ = ":" + server_.readLine().trimmed().toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display_));
    windowManager_.setProcessEnvironment(environment);
    // openbox announces itself on the root window while it is still starting, and a map
    // request that reaches it then stays queued until some later event wakes it: a client
    // started at once waited for its window for good. The command openbox runs once it is
    // started (it inherits openbox's output) says when a client can come.
    windowManager_.start("openbox", {"--sm-disable", "--config-file",
                                     QUORVANE_TEST_DATA_DIR "/../../scripts/x11/openbox-rc.xml",
                                     "--startup", QString("echo %1").arg(kWindowManagerStarted)});
    if (!windowManager_.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start openbox on " << display_;
        return false;
    }
    const QDeadlineTimer started(30000);
    while (true) {
        // Other lines may come before the marker, so each complete one is read and compared before
        // waiting for more.
        while (windowManager_.canReadLine()) {
            if (windowManager_.readLine().trimmed() == kWindowManagerStarted) {
                return true;
            }
        }
        if (started.hasExpired() || !windowManager_.waitForReadyRead(static_cast<int>(
                                        std::max<qint64>(1, started.remainingTime())))) {
            ADD_FAILURE() << "openbox did not finish starting on " << display_ << ": "
                          << windowManager_.readAllStandardError().toStdString();
            return false;
        }
    }
}

// Success of xrandr is not taken as the end of it: the new size has to show in the root window as
// well. The size is one that xrandr accepts for this server, or the test fails with its message.
bool NestedXSession::resize(int width, int height) {
    const QString size = QString("%1x%2").arg(width).arg(height);
    const CommandResult result = runCommand("xrandr", {"-s", size}, display_);
    if (result.exitCode != 0) {
        ADD_FAILURE() << "xrandr -s " << size.toStdString() << ": " << result.error;
        return false;
    }
    // xdpyinfo prints a line such as "dimensions:    1024x768 pixels", and the four spaces are
    // part of the match. Each check is a new connection, so it gets the present size and not one
    // remembered from before.
    const auto rootSize = [&] {
        return runCommand("xdpyinfo", {}, display_)
                   .output.find("dimensions:    " + size.toStdString()) != std::string::npos;
    };
    // The probe that waitUntil makes watches the test display and not the nested one, so it is the
    // recheck timer that keeps this going.
    return waitUntil(rootSize, 10s);
}

} // namespace quorvane::testing::x11
