#include "platform/x11/X11Desktop.h"

#include "platform/AXConstants.h"
#include "platform/AXObserver.h"
#include "platform/Dispatch.h"
#include "platform/InstalledApplications.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/NumericConversion.h"
#include "platform/Workspace.h"
#include "platform/x11/DesktopEntries.h"
#include "platform/x11/DrawableImage.h"

#include <QGuiApplication>
#include <QIcon>
#include <QObject>
#include <QScreen>
#include <QSocketNotifier>
#include <QtGlobal>

#include <xcb/composite.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

namespace platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// How long a change waits for the window manager to answer it. A window manager answers in
// well under a millisecond; the bound only matters for one that ignores the request.
constexpr std::chrono::milliseconds kAnswerTimeout{250};
// Without a window manager a client may answer a size it does not accept by resizing itself;
// a change waits this long for such an answer after the server's own.
constexpr std::chrono::milliseconds kClientSettleTime{30};

// Reads take in the events that arrived before they answer, and looking at the socket for them
// costs a system call. A scan asks thousands of questions in a row: within this long of the
// last look they answer from the events already taken off the socket.
constexpr std::chrono::microseconds kSocketLookInterval{1000};

constexpr uint32_t kSourcePager = 2; // EWMH source indication: a pager, obeyed as the user
constexpr uint32_t kStaticGravity = 10;

enum Atom : size_t {
    NET_CLIENT_LIST,
    NET_CLIENT_LIST_STACKING,
    NET_ACTIVE_WINDOW,
    NET_SUPPORTING_WM_CHECK,
    NET_WM_NAME,
    NET_WM_PID,
    NET_WM_STATE,
    NET_WM_STATE_HIDDEN,
    NET_WM_STATE_FULLSCREEN,
    NET_WM_WINDOW_TYPE,
    NET_WM_WINDOW_TYPE_NORMAL,
    NET_WM_WINDOW_TYPE_DIALOG,
    NET_WM_WINDOW_TYPE_DOCK,
    NET_WM_WINDOW_TYPE_DESKTOP,
    NET_FRAME_EXTENTS,
    NET_MOVERESIZE_WINDOW,
    NET_RESTACK_WINDOW,
    NET_WM_ICON,
    NET_WM_CM_S0,
    WM_STATE,
    WM_CHANGE_STATE,
    UTF8_STRING,
    atomCount
};

const char* const kAtomNames[atomCount] = {
    "_NET_CLIENT_LIST",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_ACTIVE_WINDOW",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_NAME",
    "_NET_WM_PID",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_FRAME_EXTENTS",
    "_NET_MOVERESIZE_WINDOW",
    "_NET_RESTACK_WINDOW",
    "_NET_WM_ICON",
    "_NET_WM_CM_S0",
    "WM_STATE",
    "WM_CHANGE_STATE",
    "UTF8_STRING",
};

// Replies are owned by a unique_ptr that frees them the C way.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <class T> using Reply = std::unique_ptr<T, FreeDeleter>;

std::string errorText(const xcb_generic_error_t* error) {
    std::ostringstream out;
    out << "error " << static_cast<int>(error->error_code) << " (request "
        << static_cast<int>(error->major_code) << "." << static_cast<int>(error->minor_code)
        << ", resource 0x" << std::hex << error->resource_id << ")";
    return out.str();
}

void logError(const char* request, uint32_t window, xcb_generic_error_t* error) {
    if (error != nullptr) {
        qInfo("X11 desktop: %s for window 0x%x failed: %s", request, window,
              errorText(error).c_str());
        std::free(error);
    }
}

std::vector<uint32_t> values32(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 32) {
        return {};
    }
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply) / 4);
}

std::string bytes(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 8) {
        return {};
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                       static_cast<size_t>(xcb_get_property_value_length(reply)));
}

// Invalid UTF-8 becomes U+FFFD, so a title never carries bytes the model cannot show.
std::string repairedUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

std::string latin1ToUtf8(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks since boot. With the
// pid it names one process for good.
uint64_t processStartTime(int32_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t close = content.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(content.substr(close + 2));
    std::string field;
    // After the name: state is field 3, start time field 22.
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) {
            return std::strtoull(field.c_str(), nullptr, 10);
        }
    }
    return 0;
}

std::string executablePath(int32_t pid) {
    char buffer[4096];
    const ssize_t length =
        readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    return std::string(buffer, static_cast<size_t>(length));
}

struct Win {
    xcb_window_t id = XCB_NONE;
    xcb_window_t frame = XCB_NONE; // the top-level ancestor (the window manager's frame)
    int32_t pid = 0;
    std::string title;
    std::string wmInstance;
    std::string wmClass;
    std::optional<std::string> subrole;
    int32_t layer = 0;
    CGRect clientRect;                  // root coordinates
    uint32_t extents[4] = {0, 0, 0, 0}; // left, right, top, bottom
    bool minimized = false;
    bool fullScreen = false;
    bool viewable = false;
    // Listed by the window manager and shown (or iconified) by it: from then on it is part of
    // the desktop. Before that the window manager may still place it.
    bool announced = false;
    uint64_t stackOrder = 0;
};

struct App {
    int32_t pid = 0;
    uint64_t startTime = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> name;
    std::string iconName;
    bool hidden = false;
    uint64_t launchOrder = 0;
};

struct ScreenInfo {
    uint32_t displayID = 0;
    CGRect bounds;    // top-left space (the primary screen at the origin)
    CGRect available; // top-left space
};

} // namespace

struct X11Desktop::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t atoms[atomCount] = {};
    bool resExtension = false;
    const int32_t ownPid = static_cast<int32_t>(getpid());
    bool compositeExtension = false;
    RenderFormats renderFormats;

    mutable std::recursive_mutex mutex;
    int depth = 0;
    std::vector<std::function<void()>> outbox;

    bool windowManager = false;
    bool connected = true;
    bool lostReported = false;
    std::function<void()> lostHandler;
    std::unique_ptr<QSocketNotifier> notifier;
    QObject context;

    std::map<xcb_window_t, Win> windows;
    std::map<xcb_window_t, xcb_window_t> clientOfFrame;
    std::vector<xcb_window_t> order; // the announced windows, front to back
    std::set<xcb_window_t> unannounced;
    std::map<int32_t, App> apps;
    // The windows a hide iconified, by process: its unhide brings back those and leaves the
    // ones the user had minimised before.
    std::map<int32_t, std::set<xcb_window_t>> iconifiedByHide;
    uint64_t nextLaunchOrder = 1;
    xcb_window_t activeWindow = XCB_NONE;
    std::optional<int32_t> activePid;
    bool listDirty = false;
    std::set<xcb_window_t> framesDirty;
    std::set<xcb_window_t> geometryDirty;
    std::set<xcb_window_t> titleDirty;
    std::set<xcb_window_t> stateDirty;
    bool activeDirty = false;
    // The window a change waits on, and whether its answer came.
    xcb_window_t awaited = XCB_NONE;
    bool answered = false;

    DesktopEntries desktopEntries;
    // Whether this is the display Qt draws on, so Qt's screens are this server's.
    bool qtDisplay = true;
    std::vector<ScreenInfo> screenInfos;
    CGPoint primaryOrigin; // root coordinates of the primary screen's top-left

    // ---- locking: notifications wait until the outermost call lets go

    struct Locked {
        explicit Locked(Impl& impl)
            : impl(impl)
            , lock(impl.mutex) {
            ++impl.depth;
        }
        ~Locked() {
            std::vector<std::function<void()>> posts;
            if (--impl.depth == 0) {
                posts.swap(impl.outbox);
            }
            lock.unlock();
            for (auto& post : posts) {
                post();
            }
        }
        Impl& impl;
        std::unique_lock<std::recursive_mutex> lock;
    };

    void postWindow(const Win& win, const char* notification) {
        if (win.pid == 0 || !win.announced) {
            return;
        }
        const bool heard =
            AXNotificationHub::shared().post(AXUIElement::window(win.pid, win.id), notification);
        if (!heard && initialised && notification == std::string(kAXWindowCreatedNotification)) {
            unheardCreations[win.pid].insert(win.id);
        }
    }

    // An application appears here with its first window, so its launch and that window's
    // creation are reported together, before anyone could observe the new application. The
    // creations nobody heard are told again to the application's first observer, as they would
    // have been had the application launched before opening the window.
    std::map<int32_t, std::set<xcb_window_t>> unheardCreations;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);

    void retellUnheardCreations(int32_t pid) {
        auto it = unheardCreations.find(pid);
        if (it == unheardCreations.end()) {
            return;
        }
        const std::set<xcb_window_t> ids = std::move(it->second);
        unheardCreations.erase(it);
        for (xcb_window_t id : ids) {
            if (auto found = windows.find(id); found != windows.end() && found->second.pid == pid) {
                postWindow(found->second, kAXWindowCreatedNotification);
            }
        }
    }

    void postWorkspace(const char* name, const App& app) {
        // The program was running before it could hear of any launch, and nothing outlives it
        // to hear of its end: like every desktop, this one tells of other applications only.
        const bool launchOrEnd =
            name == std::string(NSWorkspaceDidLaunchApplicationNotification) ||
            name == std::string(NSWorkspaceDidTerminateApplicationNotification);
        if (launchOrEnd && app.pid == ownPid) {
            return;
        }
        RunningApplication handle(app.pid, app.bundleIdentifier, app.name);
        outbox.push_back([name = std::string(name), handle] {
            auto post = [name, handle] {
                NotificationCenter::workspaceCenter().post(name, {}, Workspace::userInfo(handle));
            };
            if (dispatch::isMainThread()) {
                post();
            } else {
                dispatch::MainQueue::async(post);
            }
        });
    }

    // ---- conversions between root coordinates and the model's top-left space

    CGRect frameOf(const Win& win) const {
        const double left = win.extents[0];
        const double right = win.extents[1];
        const double top = win.extents[2];
        const double bottom = win.extents[3];
        return CGRect(win.clientRect.origin.x - left - primaryOrigin.x,
                      win.clientRect.origin.y - top - primaryOrigin.y,
                      win.clientRect.size.width + left + right,
                      win.clientRect.size.height + top + bottom);
    }

    // ---- connection

    bool checkConnection() {
        if (connected && xcb_connection_has_error(connection) != 0) {
            connected = false;
        }
        if (!connected && !lostReported) {
            lostReported = true;
            qWarning("X11 desktop: the connection to the X server was lost");
            if (notifier) {
                notifier->setEnabled(false);
            }
            if (lostHandler) {
                outbox.push_back([handler = lostHandler] { dispatch::MainQueue::async(handler); });
            }
        }
        return connected;
    }

    void internAtoms() {
        xcb_intern_atom_cookie_t cookies[atomCount];
        for (size_t i = 0; i < atomCount; ++i) {
            cookies[i] = xcb_intern_atom(
                connection, 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
        }
        for (size_t i = 0; i < atomCount; ++i) {
            Reply<xcb_intern_atom_reply_t> reply(
                xcb_intern_atom_reply(connection, cookies[i], nullptr));
            atoms[i] = reply ? reply->atom : XCB_NONE;
        }
    }

    xcb_get_property_cookie_t getProperty(xcb_window_t window, xcb_atom_t property,
                                          xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY,
                                          uint32_t length = 1024) {
        return xcb_get_property(connection, 0, window, property, type, 0, length);
    }

    Reply<xcb_get_property_reply_t> propertyReply(xcb_get_property_cookie_t cookie,
                                                  const char* what, xcb_window_t window) {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
        logError(what, window, error);
        return reply;
    }

    // ---- events

    Clock::time_point lastSocketLook;

    // Takes in the events that arrived; without readSocket only those already read off the
    // socket (while waiting for replies).
    void pump(bool readSocket = true) {
        if (!checkConnection()) {
            return;
        }
        if (readSocket) {
            lastSocketLook = Clock::now();
        }
        bool more = true;
        while (more) {
            more = false;
            while (xcb_generic_event_t* event = readSocket
                                                    ? xcb_poll_for_event(connection)
                                                    : xcb_poll_for_queued_event(connection)) {
                handle(event);
                std::free(event);
                more = true;
            }
            // Later passes take only what the replies brought in with them: events that keep
            // arriving wake the socket notifier again, and what this pass found is reported
            // without waiting for the window manager to fall silent.
            readSocket = false;
            if (listDirty || activeDirty || !framesDirty.empty() || !geometryDirty.empty() ||
                !titleDirty.empty() || !stateDirty.empty()) {
                refresh();
                more = true;
            }
            if (!checkConnection()) {
                return;
            }
        }
    }

    // What reads call before they answer.
    void takeInArrived() { pump(Clock::now() - lastSocketLook >= kSocketLookInterval); }

    xcb_window_t clientFor(xcb_window_t window) const {
        if (windows.contains(window)) {
            return window;
        }
        auto it = clientOfFrame.find(window);
        return it != clientOfFrame.end() ? it->second : XCB_NONE;
    }

    void handle(xcb_generic_event_t* event) {
        const uint8_t type = event->response_type & 0x7f;
        switch (type) {
        case 0:
            qInfo("X11 desktop: X %s",
                  errorText(reinterpret_cast<xcb_generic_error_t*>(event)).c_str());
            break;
        case XCB_PROPERTY_NOTIFY: {
            auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == root) {
                if (notify->atom == atoms[NET_CLIENT_LIST] ||
                    notify->atom == atoms[NET_CLIENT_LIST_STACKING]) {
                    listDirty = true;
                } else if (notify->atom == atoms[NET_ACTIVE_WINDOW]) {
                    activeDirty = true;
                } else if (notify->atom == atoms[NET_SUPPORTING_WM_CHECK]) {
                    listDirty = true;
                }
                break;
            }
            if (!windows.contains(notify->window)) {
                break;
            }
            if (notify->atom == atoms[NET_WM_NAME] || notify->atom == XCB_ATOM_WM_NAME) {
                titleDirty.insert(notify->window);
            } else if (notify->atom == atoms[NET_WM_STATE] || notify->atom == atoms[WM_STATE]) {
                stateDirty.insert(notify->window);
            } else if (notify->atom == atoms[NET_FRAME_EXTENTS]) {
                geometryDirty.insert(notify->window);
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            auto* notify = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            const xcb_window_t client = clientFor(notify->window);
            if (client != XCB_NONE) {
                geometryDirty.insert(client);
                if (client == awaited && notify->window == client) {
                    answered = true;
                }
            }
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            auto* notify = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            if (windows.contains(notify->window)) {
                framesDirty.insert(notify->window);
                geometryDirty.insert(notify->window);
                if (!windowManager) {
                    listDirty = true; // no longer a top-level window
                }
            }
            break;
        }
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
            if (!windowManager) {
                listDirty = true;
            } else {
                const xcb_window_t window =
                    type == XCB_MAP_NOTIFY
                        ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window
                        : reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
                if (const xcb_window_t client = clientFor(window); client != XCB_NONE) {
                    stateDirty.insert(client);
                }
            }
            break;
        case XCB_DESTROY_NOTIFY: {
            auto* notify = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (windows.contains(notify->window)) {
                removeWindow(notify->window);
            } else if (!windowManager) {
                listDirty = true;
            }
            break;
        }
        case XCB_CREATE_NOTIFY:
            break;
        default:
            break;
        }
    }

    // ---- reading the desktop

    // The managed client windows, bottom to top.
    std::vector<xcb_window_t> readClientList() {
        // One round trip for the check and both lists.
        const auto checkCookie =
            getProperty(root, atoms[NET_SUPPORTING_WM_CHECK], XCB_ATOM_WINDOW, 1);
        const auto stackingCookie =
            getProperty(root, atoms[NET_CLIENT_LIST_STACKING], XCB_ATOM_WINDOW, 65536);
        const auto clientsCookie =
            getProperty(root, atoms[NET_CLIENT_LIST], XCB_ATOM_WINDOW, 65536);
        auto check = propertyReply(checkCookie, "reading the window-manager check", root);
        auto stacking = propertyReply(stackingCookie, "reading the stacking list", root);
        auto clients = propertyReply(clientsCookie, "reading the client list", root);
        const auto checkWindows = values32(check.get());
        windowManager = !checkWindows.empty() && checkWindows[0] != XCB_NONE;
        if (windowManager) {
            auto list = values32(stacking.get());
            return list.empty() ? values32(clients.get()) : list;
        }
        // No window manager: the mapped top-level windows that take part in window management.
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), &error));
        logError("listing the top-level windows", root, error);
        if (!tree) {
            return {};
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        for (int i = 0; i < count; ++i) {
            cookies.push_back(xcb_get_window_attributes(connection, children[i]));
        }
        std::vector<xcb_window_t> list;
        for (int i = 0; i < count; ++i) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(connection, cookies[i], nullptr));
            if (attributes && !attributes->override_redirect &&
                attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT &&
                attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                list.push_back(children[i]);
            }
        }
        return list;
    }

    void refresh() {
        if (listDirty) {
            listDirty = false;
            syncClientList();
        }
        if (activeDirty) {
            activeDirty = false;
            readActiveWindow();
        }
        if (!framesDirty.empty()) {
            resolveFrames(startFrom(std::exchange(framesDirty, {})));
        }
        if (!titleDirty.empty() || !stateDirty.empty() || !geometryDirty.empty()) {
            readWindows(std::exchange(titleDirty, {}), std::exchange(stateDirty, {}),
                        std::exchange(geometryDirty, {}));
        }
        announceReadyWindows();
    }

    void syncClientList() {
        const std::vector<xcb_window_t> bottomToTop = readClientList();
        std::set<xcb_window_t> present(bottomToTop.begin(), bottomToTop.end());
        std::vector<xcb_window_t> gone;
        for (const auto& [id, win] : windows) {
            if (!present.contains(id)) {
                gone.push_back(id);
            }
        }
        for (xcb_window_t id : gone) {
            removeWindow(id);
        }
        std::vector<xcb_window_t> added;
        for (xcb_window_t id : bottomToTop) {
            if (!windows.contains(id)) {
                added.push_back(id);
            }
        }
        addWindows(added);
        uint64_t stack = 0;
        for (xcb_window_t id : bottomToTop) {
            if (auto found = windows.find(id); found != windows.end()) {
                found->second.stackOrder = ++stack;
            }
        }
        rebuildOrder();
    }

    void rebuildOrder() {
        order.clear();
        for (const auto& [id, win] : windows) {
            if (win.announced) {
                order.push_back(id);
            }
        }
        std::sort(order.begin(), order.end(), [this](xcb_window_t lhs, xcb_window_t rhs) {
            return windows.at(lhs).stackOrder > windows.at(rhs).stackOrder;
        });
    }

    // A window manager lists a new client while it is still deciding where it goes, and only
    // maps it once placed (or iconifies it); a window is announced then, so whoever moves it
    // on its creation is not overruled by the placement. The windows present at start are
    // announced at once: one on another virtual desktop is unmapped for good.
    static bool isReady(const Win& win) { return win.viewable || win.minimized; }

    void announceReadyWindows() {
        bool changed = false;
        for (auto it = unannounced.begin(); it != unannounced.end();) {
            auto found = windows.find(*it);
            if (found == windows.end()) {
                it = unannounced.erase(it);
                continue;
            }
            Win& win = found->second;
            if (initialised && !isReady(win)) {
                ++it;
                continue;
            }
            win.announced = true;
            changed = true;
            postWindow(win, kAXWindowCreatedNotification);
            it = unannounced.erase(it);
        }
        if (changed) {
            rebuildOrder();
        }
    }

    using FrameSearch = std::map<xcb_window_t, xcb_window_t>; // client -> a window

    FrameSearch startFrom(const std::set<xcb_window_t>& ids) const {
        FrameSearch start;
        for (xcb_window_t id : ids) {
            if (windows.contains(id)) {
                start[id] = id;
            }
        }
        return start;
    }

    // `window` (on the way up from `client`) has `parent`: either it is the frame or the search
    // goes on from the parent.
    void stepUp(xcb_window_t client, xcb_window_t window, xcb_window_t parent, FrameSearch& frames,
                FrameSearch& next) const {
        if (parent == root || parent == XCB_NONE) {
            frames[client] = window;
        } else {
            next[client] = parent;
        }
    }

    // Finds each client's top-level ancestor (the window manager's frame), going up from the
    // window in `current`; `frames` holds the clients already resolved.
    void resolveFrames(FrameSearch current, FrameSearch frames = {}) {
        // Each pass goes one level up for every window still below a frame.
        for (int level = 0; level < 8 && !current.empty(); ++level) {
            std::vector<std::pair<xcb_window_t, xcb_query_tree_cookie_t>> cookies;
            for (const auto& [client, window] : current) {
                cookies.emplace_back(client, xcb_query_tree(connection, window));
            }
            std::map<xcb_window_t, xcb_window_t> next;
            for (auto& [client, cookie] : cookies) {
                xcb_generic_error_t* error = nullptr;
                Reply<xcb_query_tree_reply_t> tree(
                    xcb_query_tree_reply(connection, cookie, &error));
                std::free(error); // gone: its DestroyNotify removes it
                if (tree) {
                    stepUp(client, current[client], tree->parent, frames, next);
                }
            }
            current = std::move(next);
        }
        for (const auto& [client, frame] : frames) {
            auto found = windows.find(client);
            if (found == windows.end()) {
                continue;
            }
            Win& win = found->second;
            if (win.frame != frame) {
                if (win.frame != XCB_NONE) {
                    clientOfFrame.erase(win.frame);
                }
                win.frame = frame;
                if (frame != client) {
                    clientOfFrame[frame] = client;
                }
                geometryDirty.insert(client);
            }
        }
    }

    void addWindows(const std::vector<xcb_window_t>& ids) {
        if (ids.empty()) {
            return;
        }
        struct Pending {
            xcb_window_t id;
            xcb_void_cookie_t select;
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_property_cookie_t pid, wmClass, type, transient;
            xcb_res_query_client_ids_cookie_t res;
            bool askedRes;
            xcb_query_tree_cookie_t tree;
            TitleRequest title;
            StateRequest state;
            GeometryRequest geometry;
        };
        std::vector<Pending> pending;
        pending.reserve(ids.size());
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        for (xcb_window_t id : ids) {
            Pending p{};
            p.id = id;
            p.select =
                xcb_change_window_attributes_checked(connection, id, XCB_CW_EVENT_MASK, &mask);
            p.attributes = xcb_get_window_attributes(connection, id);
            p.pid = getProperty(id, atoms[NET_WM_PID], XCB_ATOM_CARDINAL, 1);
            p.wmClass = getProperty(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
            p.type = getProperty(id, atoms[NET_WM_WINDOW_TYPE], XCB_ATOM_ATOM, 32);
            p.transient = getProperty(id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
            p.askedRes = resExtension;
            if (resExtension) {
                xcb_res_client_id_spec_t wanted{id, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
                p.res = xcb_res_query_client_ids(connection, 1, &wanted);
            }
            // What every accepted window needs, in the same round trip.
            p.tree = xcb_query_tree(connection, id);
            p.title = askTitle(id);
            p.state = askState(id);
            p.geometry = askGeometry(id);
            pending.push_back(p);
        }
        std::set<xcb_window_t> accepted;
        for (Pending& p : pending) {
            logError("watching the window", p.id, xcb_request_check(connection, p.select));
            xcb_generic_error_t* error = nullptr;
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(connection, p.attributes, &error));
            logError("reading the window attributes", p.id, error);
            auto pidReply = propertyReply(p.pid, "reading the process id", p.id);
            auto classReply = propertyReply(p.wmClass, "reading the window class", p.id);
            auto typeReply = propertyReply(p.type, "reading the window type", p.id);
            auto transientReply = propertyReply(p.transient, "reading transient-for", p.id);
            int32_t resPid = 0;
            if (p.askedRes) {
                Reply<xcb_res_query_client_ids_reply_t> res(
                    xcb_res_query_client_ids_reply(connection, p.res, &error));
                logError("asking the server for the client's process", p.id, error);
                if (res) {
                    auto it = xcb_res_query_client_ids_ids_iterator(res.get());
                    for (; it.rem > 0; xcb_res_client_id_value_next(&it)) {
                        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
                            xcb_res_client_id_value_value_length(it.data) >= 1) {
                            resPid = static_cast<int32_t>(*xcb_res_client_id_value_value(it.data));
                        }
                    }
                }
            }
            // Vanished between listing and reading, or never a managed window.
            if (!attributes || attributes->override_redirect ||
                attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
                continue;
            }
            Win win;
            win.id = p.id;
            win.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            const auto pids = values32(pidReply.get());
            win.pid = resPid != 0 ? resPid : (!pids.empty() ? static_cast<int32_t>(pids[0]) : 0);
            const std::string classes = bytes(classReply.get());
            const size_t split = classes.find('\0');
            win.wmInstance = classes.substr(0, split);
            if (split != std::string::npos) {
                win.wmClass = classes.substr(split + 1);
                win.wmClass.erase(std::find(win.wmClass.begin(), win.wmClass.end(), '\0'),
                                  win.wmClass.end());
            }
            const auto types = values32(typeReply.get());
            const bool transient = !values32(transientReply.get()).empty() &&
                                   values32(transientReply.get())[0] != XCB_NONE;
            if (types.empty() ? !transient : types[0] == atoms[NET_WM_WINDOW_TYPE_NORMAL]) {
                win.subrole = kAXStandardWindowSubrole;
            } else if (!types.empty() && types[0] == atoms[NET_WM_WINDOW_TYPE_DIALOG]) {
                win.subrole = kAXDialogSubrole;
            } else if (types.empty()) {
                win.subrole = kAXDialogSubrole; // a transient without a type is a dialog
            } else {
                win.subrole = "AXUnknown";
            }
            if (!types.empty() && types[0] == atoms[NET_WM_WINDOW_TYPE_DOCK]) {
                win.layer = 20; // above normal windows, as a dock is
            } else if (!types.empty() && types[0] == atoms[NET_WM_WINDOW_TYPE_DESKTOP]) {
                win.layer = -20;
            }
            windows[p.id] = std::move(win);
            accepted.insert(p.id);
        }
        // Every reply is taken, also those of windows left out.
        FrameSearch frames;
        FrameSearch next;
        for (Pending& p : pending) {
            takeTitle(p.title);
            takeState(p.state);
            takeGeometry(p.geometry);
            xcb_generic_error_t* error = nullptr;
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, p.tree, &error));
            std::free(error);
            if (tree && accepted.contains(p.id)) {
                stepUp(p.id, p.id, tree->parent, frames, next);
            }
        }
        if (accepted.empty()) {
            return;
        }
        resolveFrames(std::move(next), std::move(frames));
        for (xcb_window_t id : accepted) {
            // Just read: events that arrive later mark it again.
            geometryDirty.erase(id);
            auto it = windows.find(id);
            if (it == windows.end()) {
                continue;
            }
            attachToApplication(it->second);
            unannounced.insert(id);
        }
        updateHidden();
        announceReadyWindows();
    }

    void attachToApplication(Win& win) {
        if (win.pid == 0) {
            return;
        }
        const uint64_t startTime = processStartTime(win.pid);
        if (auto it = apps.find(win.pid); it != apps.end()) {
            if (it->second.startTime == startTime) {
                return;
            }
            // The pid was reused: the old process is gone, this is another application.
            const App old = it->second;
            for (auto& [id, other] : windows) {
                if (other.pid == win.pid && id != win.id) {
                    other.pid = 0;
                }
            }
            apps.erase(it);
            unheardCreations.erase(win.pid);
            postWorkspace(NSWorkspaceDidTerminateApplicationNotification, old);
        }
        App app;
        app.pid = win.pid;
        app.startTime = startTime;
        app.launchOrder = nextLaunchOrder++;
        if (win.pid == ownPid) {
            // The program's own windows (the desktop layer, its dialogs) carry its own identity,
            // whatever their window class says: known by the server's process id, they are
            // never taken for another application's and never arranged.
            app.bundleIdentifier = kMainBundleIdentifier;
            app.name = QCoreApplication::applicationName().toStdString();
            apps[win.pid] = app;
            return;
        }
        const std::string executable = executablePath(win.pid);
        const std::string executableName = executable.substr(executable.rfind('/') + 1);
        if (auto entry = desktopEntries.match(win.wmInstance, win.wmClass, executableName)) {
            app.bundleIdentifier = entry->id;
            app.name = entry->name;
            app.iconName = entry->icon;
        } else {
            const std::string fallback = !win.wmClass.empty() ? win.wmClass : executableName;
            if (!fallback.empty()) {
                app.bundleIdentifier = fallback;
                app.name = fallback;
                // Installed where it runs from, so it has an application identifier (what
                // learned minimum sizes are kept under) like an application with an entry.
                auto& installed = InstalledApplications::shared();
                if (!executable.empty() && !installed.urlForApplication(fallback)) {
                    installed.install(
                        InstalledApplication{fallback, executable, {{"CFBundleName", fallback}}});
                }
            }
        }
        const bool initial = !initialised;
        apps[win.pid] = app;
        if (!initial) {
            postWorkspace(NSWorkspaceDidLaunchApplicationNotification, app);
        }
    }
    bool initialised = false;

    void removeWindow(xcb_window_t id) {
        auto it = windows.find(id);
        if (it == windows.end()) {
            return;
        }
        const Win win = it->second;
        windows.erase(it);
        if (win.frame != XCB_NONE && win.frame != id) {
            clientOfFrame.erase(win.frame);
        }
        std::erase(order, id);
        unannounced.erase(id);
        if (auto unheard = unheardCreations.find(win.pid); unheard != unheardCreations.end()) {
            unheard->second.erase(id);
            if (unheard->second.empty()) {
                unheardCreations.erase(unheard);
            }
        }
        geometryDirty.erase(id);
        titleDirty.erase(id);
        stateDirty.erase(id);
        if (activeWindow == id) {
            activeWindow = XCB_NONE;
        }
        postWindow(win, kAXUIElementDestroyedNotification);
        const bool stillOwned = std::any_of(windows.begin(), windows.end(),
                                            [&](const auto& e) { return e.second.pid == win.pid; });
        if (win.pid != 0 && !stillOwned) {
            if (auto app = apps.find(win.pid); app != apps.end()) {
                const App old = app->second;
                apps.erase(app);
                if (activePid == win.pid) {
                    activePid.reset();
                }
                postWorkspace(NSWorkspaceDidTerminateApplicationNotification, old);
            }
        }
        updateHidden();
    }

    // Reads of a window's properties, each sent first and taken later, so that one pass over
    // many windows waits for the server once.
    struct TitleRequest {
        xcb_window_t id;
        xcb_get_property_cookie_t netName, wmName;
    };
    struct StateRequest {
        xcb_window_t id;
        xcb_get_property_cookie_t netState, wmState;
        xcb_get_window_attributes_cookie_t attributes;
    };
    struct GeometryRequest {
        xcb_window_t id;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t extents;
    };

    TitleRequest askTitle(xcb_window_t id) {
        return {id, getProperty(id, atoms[NET_WM_NAME], atoms[UTF8_STRING], 4096),
                getProperty(id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 4096)};
    }

    StateRequest askState(xcb_window_t id) {
        return {id, getProperty(id, atoms[NET_WM_STATE], XCB_ATOM_ATOM, 64),
                getProperty(id, atoms[WM_STATE], atoms[WM_STATE], 2),
                xcb_get_window_attributes(connection, id)};
    }

    GeometryRequest askGeometry(xcb_window_t id) {
        return {id, xcb_get_geometry(connection, id),
                xcb_translate_coordinates(connection, id, root, 0, 0),
                getProperty(id, atoms[NET_FRAME_EXTENTS], XCB_ATOM_CARDINAL, 4)};
    }

    void takeTitle(const TitleRequest& request) {
        const xcb_window_t id = request.id;
        auto netReply = propertyReply(request.netName, "reading the title", id);
        auto wmReply = propertyReply(request.wmName, "reading the title", id);
        auto it = windows.find(id);
        if (it == windows.end() || !netReply) {
            return;
        }
        std::string title;
        if (netReply->format == 8 && xcb_get_property_value_length(netReply.get()) > 0) {
            title = repairedUtf8(bytes(netReply.get()));
        } else if (wmReply && wmReply->type == XCB_ATOM_STRING) {
            title = latin1ToUtf8(bytes(wmReply.get()));
        } else {
            title = repairedUtf8(bytes(wmReply.get()));
        }
        if (title != it->second.title) {
            it->second.title = title;
            postWindow(it->second, kAXTitleChangedNotification);
        }
    }

    void takeState(const StateRequest& request) {
        const xcb_window_t id = request.id;
        auto netReply = propertyReply(request.netState, "reading the window state", id);
        auto wmReply = propertyReply(request.wmState, "reading the window state", id);
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, request.attributes, &error));
        std::free(error);
        auto it = windows.find(id);
        if (it == windows.end() || !attributes) {
            return;
        }
        const auto states = values32(netReply.get());
        const auto wm = values32(wmReply.get());
        const bool hidden =
            std::find(states.begin(), states.end(), atoms[NET_WM_STATE_HIDDEN]) != states.end() ||
            (!wm.empty() && wm[0] == XCB_ICCCM_WM_STATE_ICONIC);
        Win& win = it->second;
        win.fullScreen =
            std::find(states.begin(), states.end(), atoms[NET_WM_STATE_FULLSCREEN]) != states.end();
        win.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (!win.announced && isReady(win)) {
            // Announced with where the window manager put it.
            geometryDirty.insert(id);
        }
        if (hidden != win.minimized) {
            win.minimized = hidden;
            postWindow(win, hidden ? kAXWindowMiniaturizedNotification
                                   : kAXWindowDeminiaturizedNotification);
            updateHidden();
        }
    }

    void takeGeometry(const GeometryRequest& request) {
        const xcb_window_t id = request.id;
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, request.geometry, &error));
        logError("reading the geometry", id, error);
        error = nullptr;
        Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(connection, request.origin, &error));
        logError("reading the position", id, error);
        auto extents = propertyReply(request.extents, "reading the frame extents", id);
        auto it = windows.find(id);
        if (it == windows.end() || !geometry || !origin) {
            return;
        }
        Win& win = it->second;
        const CGRect before = frameOf(win);
        win.clientRect = CGRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        const auto values = values32(extents.get());
        for (size_t i = 0; i < 4; ++i) {
            // A window manager never draws a frame wider than the screen; a larger value is a
            // broken property.
            win.extents[i] =
                windowManager && values.size() == 4 && values[i] < 4096 ? values[i] : 0;
        }
        const CGRect after = frameOf(win);
        if (!(before.origin == after.origin)) {
            postWindow(win, kAXWindowMovedNotification);
        }
        if (!(before.size == after.size)) {
            postWindow(win, kAXWindowResizedNotification);
        }
    }

    // Titles, states and geometry of the windows in one round trip. A window that has just
    // become ready to be announced has its geometry read in the same pass.
    void readWindows(const std::set<xcb_window_t>& titles, const std::set<xcb_window_t>& states,
                     std::set<xcb_window_t> geometry) {
        for (xcb_window_t id : states) {
            if (unannounced.contains(id)) {
                geometry.insert(id);
            }
        }
        std::vector<TitleRequest> titleRequests;
        std::vector<StateRequest> stateRequests;
        std::vector<GeometryRequest> geometryRequests;
        for (xcb_window_t id : titles) {
            titleRequests.push_back(askTitle(id));
        }
        for (xcb_window_t id : states) {
            stateRequests.push_back(askState(id));
        }
        for (xcb_window_t id : geometry) {
            geometryRequests.push_back(askGeometry(id));
        }
        for (const TitleRequest& request : titleRequests) {
            takeTitle(request);
        }
        for (const StateRequest& request : stateRequests) {
            takeState(request);
        }
        for (const GeometryRequest& request : geometryRequests) {
            takeGeometry(request);
            geometryDirty.erase(request.id); // read after the state that asked for it
        }
    }

    void readActiveWindow() {
        auto reply = propertyReply(getProperty(root, atoms[NET_ACTIVE_WINDOW], XCB_ATOM_WINDOW, 1),
                                   "reading the active window", root);
        const auto values = values32(reply.get());
        activeWindow = values.empty() ? XCB_NONE : values[0];
        std::optional<int32_t> pid;
        if (auto it = windows.find(activeWindow); it != windows.end() && it->second.pid != 0) {
            pid = it->second.pid;
        }
        if (pid && pid != activePid) {
            activePid = pid;
            if (auto app = apps.find(*pid); app != apps.end()) {
                postWorkspace(NSWorkspaceDidActivateApplicationNotification, app->second);
            }
        } else if (!pid) {
            activePid.reset();
        }
    }

    // An application is hidden while every one of its windows is minimized.
    void updateHidden() {
        for (auto& [pid, app] : apps) {
            bool any = false;
            bool allMinimized = true;
            for (const auto& [id, win] : windows) {
                if (win.pid == pid) {
                    any = true;
                    allMinimized = allMinimized && win.minimized;
                }
            }
            const bool hidden = any && allMinimized;
            if (app.hidden && !hidden) {
                // Shown again by other means than our unhide: that hide is over.
                iconifiedByHide.erase(pid);
                app.hidden = false;
                postWorkspace(NSWorkspaceDidUnhideApplicationNotification, app);
            }
            app.hidden = hidden;
        }
    }

    // ---- screens (Qt's, read on the main thread and kept)

    void readScreens() {
        std::vector<ScreenInfo> infos;
        QScreen* primary = QGuiApplication::primaryScreen();
        const bool qtOnX = qtDisplay && QGuiApplication::platformName() == QLatin1String("xcb");
        if (primary != nullptr && qtOnX) {
            QList<QScreen*> list = QGuiApplication::screens();
            list.removeAll(primary);
            list.prepend(primary);
            const QRect base = primary->geometry();
            uint32_t id = 1;
            for (QScreen* screen : list) {
                const QRect g = screen->geometry().translated(-base.topLeft());
                const QRect a = screen->availableGeometry().translated(-base.topLeft());
                infos.push_back({id++, CGRect(g.x(), g.y(), g.width(), g.height()),
                                 CGRect(a.x(), a.y(), a.width(), a.height())});
            }
            primaryOrigin = CGPoint(base.x(), base.y());
        } else {
            // Qt draws elsewhere (offscreen): the X screen as one display.
            const CGRect bounds(0, 0, screen->width_in_pixels, screen->height_in_pixels);
            infos.push_back({1, bounds, bounds});
            primaryOrigin = CGPoint();
        }
        screenInfos = std::move(infos);
    }

    NSScreen toScreen(const ScreenInfo& info) const {
        const double height = screenInfos.empty() ? 0.0 : screenInfos.front().bounds.height();
        NSScreen result;
        result.displayID = info.displayID;
        result.frame = info.bounds.yFlipped(height);
        result.visibleFrame = info.available.yFlipped(height);
        return result;
    }

    // ---- changes

    void sendToRoot(xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = type;
        for (size_t i = 0; i < 5; ++i) {
            message.data.data32[i] = data[i];
        }
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
    }

    // Waits (bounded) until `done` holds, taking in events as they come. Returns whether it
    // held.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        xcb_flush(connection);
        const auto deadline = Clock::now() + timeout;
        while (true) {
            pump();
            if (done() || !connected) {
                return done();
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    AXError setFrame(xcb_window_t id, std::optional<CGPoint> origin, std::optional<CGSize> size) {
        auto it = windows.find(id);
        if (it == windows.end()) {
            return AXError::invalidUIElement;
        }
        const Win& win = it->second;
        const CGRect frame = frameOf(win);
        const CGPoint targetOrigin = origin.value_or(frame.origin);
        const CGSize targetSize = size.value_or(frame.size);
        if (targetOrigin == frame.origin && targetSize == frame.size) {
            return AXError::success;
        }
        const int32_t left = static_cast<int32_t>(win.extents[0]);
        const int32_t right = static_cast<int32_t>(win.extents[1]);
        const int32_t top = static_cast<int32_t>(win.extents[2]);
        const int32_t bottom = static_cast<int32_t>(win.extents[3]);
        // Absurd values saturate; X coordinates are 16-bit, sizes at least 1. The frame
        // extents are added in 64 bits, so a saturated value cannot overflow.
        auto fit = [](double value, int64_t extents, int64_t low) {
            return static_cast<int32_t>(
                std::clamp<int64_t>(int64_t{saturatingInt32(value)} + extents, low, 32767));
        };
        const int32_t x = fit(targetOrigin.x + primaryOrigin.x, left, -32768);
        const int32_t y = fit(targetOrigin.y + primaryOrigin.y, top, -32768);
        const int32_t width = fit(targetSize.width, -int64_t{left} - right, 1);
        const int32_t height = fit(targetSize.height, -int64_t{top} - bottom, 1);
        // Position and size always go together: openbox moves a window whose size alone
        // changes by its own reading of the gravity, so the origin is stated even when kept.
        const uint32_t flags = (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11);
        answered = false;
        awaited = id;
        if (windowManager) {
            // Static gravity: x and y place the client area itself, which leaves nothing to the
            // window manager's reading of the other gravities.
            sendToRoot(id, atoms[NET_MOVERESIZE_WINDOW],
                       {kStaticGravity | flags | (kSourcePager << 12), static_cast<uint32_t>(x),
                        static_cast<uint32_t>(y), static_cast<uint32_t>(width),
                        static_cast<uint32_t>(height)});
        } else {
            const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                       static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
            xcb_configure_window(connection, id,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                     XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                 values);
        }
        waitFor([this] { return answered; }, kAnswerTimeout);
        if (!windowManager && size) {
            // A client that refuses the size answers with a resize of its own.
            answered = false;
            waitFor([this] { return answered; }, kClientSettleTime);
        }
        awaited = XCB_NONE;
        // What the window really took, whatever the answer was.
        geometryDirty.insert(id);
        pump();
        return connected ? AXError::success : AXError::cannotComplete;
    }

    bool setMinimized(xcb_window_t id, bool minimized) {
        auto it = windows.find(id);
        if (it == windows.end()) {
            return false;
        }
        if (it->second.minimized == minimized) {
            return true;
        }
        if (minimized) {
            if (!windowManager) {
                qInfo("X11 desktop: minimizing window 0x%x needs a window manager", id);
                return false;
            }
            sendToRoot(id, atoms[WM_CHANGE_STATE], {XCB_ICCCM_WM_STATE_ICONIC, 0, 0, 0, 0});
        } else if (windowManager) {
            sendToRoot(id, atoms[NET_ACTIVE_WINDOW], {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
        } else {
            xcb_map_window(connection, id);
        }
        waitFor(
            [&] {
                auto found = windows.find(id);
                return found == windows.end() || found->second.minimized == minimized;
            },
            kAnswerTimeout);
        return true;
    }

    void raise(xcb_window_t id) {
        if (windowManager) {
            sendToRoot(id, atoms[NET_RESTACK_WINDOW],
                       {kSourcePager, XCB_NONE, XCB_STACK_MODE_ABOVE, 0, 0});
        } else {
            const uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        }
        xcb_flush(connection);
    }

    void focus(xcb_window_t id) {
        if (windowManager) {
            sendToRoot(id, atoms[NET_ACTIVE_WINDOW], {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
        } else {
            raise(id);
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, id, XCB_CURRENT_TIME);
        }
        xcb_flush(connection);
    }

    // ---- lookups

    Win* windowOf(const AXUIElement& element) {
        if (element.kind() != AXUIElement::Kind::window || element.token() > UINT32_MAX) {
            return nullptr;
        }
        auto it = windows.find(static_cast<xcb_window_t>(element.token()));
        if (it == windows.end() || !it->second.announced || it->second.pid == 0 ||
            it->second.pid != element.processID()) {
            return nullptr;
        }
        return &it->second;
    }

    std::optional<xcb_window_t> focusedWindow(int32_t pid) const {
        if (activePid == pid && windows.contains(activeWindow) &&
            windows.at(activeWindow).announced) {
            return activeWindow;
        }
        for (xcb_window_t id : order) {
            const Win& win = windows.at(id);
            if (win.pid == pid && !win.minimized) {
                return id;
            }
        }
        return std::nullopt;
    }
};

// ---- X11Desktop

X11Desktop::X11Desktop(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

X11Desktop::~X11Desktop() {
    impl_->notifier.reset();
    xcb_disconnect(impl_->connection);
}

std::unique_ptr<X11Desktop> X11Desktop::open(const std::string& display, std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (xcb_connection_has_error(impl->connection) != 0) {
        xcb_disconnect(impl->connection);
        if (error != nullptr) {
            *error = "cannot connect to the X display";
        }
        return nullptr;
    }
    impl->qtDisplay = display.empty();
    impl->screen = xcb_setup_roots_iterator(xcb_get_setup(impl->connection)).data;
    impl->root = impl->screen->root;
    impl->internAtoms();
    impl->resExtension = xcb_get_extension_data(impl->connection, &xcb_res_id)->present != 0;
    if (xcb_get_extension_data(impl->connection, &xcb_composite_id)->present != 0) {
        Reply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(
            impl->connection, xcb_composite_query_version(impl->connection, 0, 2), nullptr));
        impl->compositeExtension =
            version && (version->major_version > 0 || version->minor_version >= 2);
    }
    impl->renderFormats = RenderFormats::query(impl->connection);
    // Only this connection's own mask on the root: Qt's stays as Qt set it.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(impl->connection, impl->root, XCB_CW_EVENT_MASK, &mask);

    impl->desktopEntries = DesktopEntries::load();
    auto& installed = InstalledApplications::shared();
    for (const DesktopEntry& entry : impl->desktopEntries.entries()) {
        installed.install(
            InstalledApplication{entry.id, entry.path, {{"CFBundleName", entry.name}}, true});
    }

    std::unique_ptr<X11Desktop> desktop(new X11Desktop(std::move(impl)));
    Impl& self = *desktop->impl_;
    self.readScreens();
    {
        Impl::Locked locked(self);
        self.syncClientList();
        self.readActiveWindow();
        self.initialised = true;
        self.pump();
    }
    self.notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(self.connection),
                                                      QSocketNotifier::Read);
    QObject::connect(self.notifier.get(), &QSocketNotifier::activated, &self.context,
                     [raw = desktop.get()] { raw->processPendingEvents(); });
    auto screensChanged = [raw = desktop.get()] {
        {
            Impl::Locked locked(*raw->impl_);
            raw->impl_->readScreens();
        }
        NotificationCenter::defaultCenter().post(
            NSApplicationDidChangeScreenParametersNotification);
    };
    // Every screen, present at start or added later, is watched the same way and only while
    // this desktop lives (the context object), so no screen calls into a closed desktop.
    auto watchScreen = [context = &self.context, screensChanged](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, context, screensChanged);
        QObject::connect(screen, &QScreen::availableGeometryChanged, context, screensChanged);
    };
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::screenAdded, &self.context,
                         [watchScreen, screensChanged](QScreen* screen) {
                             watchScreen(screen);
                             screensChanged();
                         });
        QObject::connect(app, &QGuiApplication::screenRemoved, &self.context,
                         [screensChanged](QScreen*) { screensChanged(); });
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, &self.context,
                         [screensChanged](QScreen*) { screensChanged(); });
        for (QScreen* screen : QGuiApplication::screens()) {
            watchScreen(screen);
        }
    }
    return desktop;
}

void X11Desktop::setConnectionLostHandler(std::function<void()> handler) {
    Impl::Locked locked(*impl_);
    impl_->lostHandler = std::move(handler);
}

bool X11Desktop::isConnected() const {
    Impl::Locked locked(*impl_);
    return impl_->checkConnection();
}

int X11Desktop::fileDescriptor() const {
    return xcb_get_file_descriptor(impl_->connection);
}

void X11Desktop::processPendingEvents() {
    Impl::Locked locked(*impl_);
    impl_->pump();
}

bool X11Desktop::hasWindowManager() const {
    Impl::Locked locked(*impl_);
    return impl_->windowManager;
}

std::vector<uint32_t> X11Desktop::clientWindows() const {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    return impl_->order;
}

// ---- accessibility

AXError X11Desktop::validateElement(const AXUIElement& element) {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    switch (element.kind()) {
    case AXUIElement::Kind::none:
        return AXError::illegalArgument;
    case AXUIElement::Kind::systemWide:
        return AXError::success;
    case AXUIElement::Kind::application:
        return impl_->apps.contains(element.processID()) ? AXError::success
                                                         : AXError::invalidUIElement;
    case AXUIElement::Kind::window:
        return impl_->windowOf(element) ? AXError::success : AXError::invalidUIElement;
    }
    return AXError::invalidUIElement;
}

AXResult<AXAttributeValue> X11Desktop::copyAttributeValue(const AXUIElement& element,
                                                          const std::string& attribute) {
    Impl::Locked locked(*impl_);
    if (AXError error = validateElement(element); error != AXError::success) {
        return {error, {}};
    }
    Impl& self = *impl_;
    auto value = [](AXAttributeValue v) {
        return AXResult<AXAttributeValue>{AXError::success, std::move(v)};
    };
    const AXResult<AXAttributeValue> noValue{AXError::noValue, {}};
    auto focusedIn = [&](int32_t pid) -> AXResult<AXAttributeValue> {
        if (auto id = self.focusedWindow(pid)) {
            return value(AXUIElement::window(pid, *id));
        }
        return noValue;
    };
    switch (element.kind()) {
    case AXUIElement::Kind::systemWide:
        if (attribute == kAXRoleAttribute) {
            return value(std::string(kAXSystemWideRole));
        }
        if (attribute == kAXFocusedApplicationAttribute) {
            return self.activePid ? value(AXUIElement::application(*self.activePid)) : noValue;
        }
        if (attribute == kAXFocusedWindowAttribute) {
            return self.activePid ? focusedIn(*self.activePid) : noValue;
        }
        break;
    case AXUIElement::Kind::application: {
        const App& app = self.apps.at(element.processID());
        if (attribute == kAXRoleAttribute) {
            return value(std::string(kAXApplicationRole));
        }
        if (attribute == kAXTitleAttribute) {
            return app.name ? value(*app.name) : noValue;
        }
        if (attribute == kAXWindowsAttribute) {
            std::vector<AXUIElement> list;
            for (xcb_window_t id : self.order) {
                if (self.windows.at(id).pid == app.pid) {
                    list.push_back(AXUIElement::window(app.pid, id));
                }
            }
            return value(std::move(list));
        }
        if (attribute == kAXFocusedWindowAttribute) {
            return focusedIn(app.pid);
        }
        break;
    }
    case AXUIElement::Kind::window: {
        const Win& win = *self.windowOf(element);
        if (attribute == kAXRoleAttribute) {
            return value(std::string(kAXWindowRole));
        }
        if (attribute == kAXSubroleAttribute) {
            return win.subrole ? value(*win.subrole) : noValue;
        }
        if (attribute == kAXTitleAttribute) {
            return value(win.title);
        }
        if (attribute == kAXPositionAttribute) {
            return value(self.frameOf(win).origin);
        }
        if (attribute == kAXSizeAttribute) {
            return value(self.frameOf(win).size);
        }
        if (attribute == kAXMinimizedAttribute) {
            return value(win.minimized);
        }
        if (attribute == kAXFullScreenAttribute) {
            return value(win.fullScreen);
        }
        break;
    }
    case AXUIElement::Kind::none:
        break;
    }
    return {AXError::attributeUnsupported, {}};
}

AXError X11Desktop::setAttributeValue(const AXUIElement& element, const std::string& attribute,
                                      const AXAttributeValue& value) {
    Impl::Locked locked(*impl_);
    if (AXError error = validateElement(element); error != AXError::success) {
        return error;
    }
    if (element.kind() != AXUIElement::Kind::window) {
        return AXError::attributeUnsupported;
    }
    Impl& self = *impl_;
    const auto id = static_cast<xcb_window_t>(element.token());
    if (!self.connected) {
        return AXError::cannotComplete;
    }
    if (attribute == kAXPositionAttribute) {
        const CGPoint* point = std::get_if<CGPoint>(&value);
        if (point == nullptr || !std::isfinite(point->x) || !std::isfinite(point->y)) {
            return AXError::illegalArgument;
        }
        return self.setFrame(id, *point, std::nullopt);
    }
    if (attribute == kAXSizeAttribute) {
        const CGSize* size = std::get_if<CGSize>(&value);
        if (size == nullptr || !std::isfinite(size->width) || !std::isfinite(size->height)) {
            return AXError::illegalArgument;
        }
        return self.setFrame(id, std::nullopt, *size);
    }
    if (attribute == kAXMinimizedAttribute) {
        const bool* flag = std::get_if<bool>(&value);
        if (flag == nullptr) {
            return AXError::illegalArgument;
        }
        return self.setMinimized(id, *flag) ? AXError::success : AXError::cannotComplete;
    }
    if (attribute == kAXFullScreenAttribute) {
        const bool* flag = std::get_if<bool>(&value);
        if (flag == nullptr) {
            return AXError::illegalArgument;
        }
        if (!self.windowManager) {
            return AXError::cannotComplete;
        }
        self.sendToRoot(id, self.atoms[NET_WM_STATE],
                        {*flag ? 1u : 0u, self.atoms[NET_WM_STATE_FULLSCREEN], 0, kSourcePager, 0});
        self.waitFor(
            [&] {
                auto found = self.windows.find(id);
                return found == self.windows.end() || found->second.fullScreen == *flag;
            },
            kAnswerTimeout);
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

AXError X11Desktop::performAction(const AXUIElement& element, const std::string& action) {
    Impl::Locked locked(*impl_);
    if (AXError error = validateElement(element); error != AXError::success) {
        return error;
    }
    if (element.kind() == AXUIElement::Kind::window && action == kAXRaiseAction) {
        impl_->raise(static_cast<xcb_window_t>(element.token()));
        return AXError::success;
    }
    return AXError::actionUnsupported;
}

AXResult<uint32_t> X11Desktop::windowNumber(const AXUIElement& element) {
    Impl::Locked locked(*impl_);
    if (AXError error = validateElement(element); error != AXError::success) {
        return {error, 0};
    }
    if (element.kind() != AXUIElement::Kind::window) {
        return {AXError::illegalArgument, 0};
    }
    return {AXError::success, static_cast<uint32_t>(element.token())};
}

AXError X11Desktop::canCreateObserver(int32_t pid) {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    if (!impl_->apps.contains(pid)) {
        return AXError::failure;
    }
    if (impl_->unheardCreations.contains(pid)) {
        // Once the caller has made the observer and registered what it listens to.
        dispatch::MainQueue::async(
            [impl = impl_.get(), alive = std::weak_ptr<int>(impl_->lifetime), pid] {
                if (alive.expired()) {
                    return;
                }
                Impl::Locked relock(*impl);
                impl->retellUnheardCreations(pid);
            });
    }
    return AXError::success;
}

// ---- applications

std::vector<RunningApplication> X11Desktop::runningApplications() {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    std::vector<const App*> ordered;
    for (const auto& [pid, app] : impl_->apps) {
        ordered.push_back(&app);
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const App* lhs, const App* rhs) { return lhs->launchOrder < rhs->launchOrder; });
    std::vector<RunningApplication> result;
    for (const App* app : ordered) {
        result.emplace_back(app->pid, app->bundleIdentifier, app->name);
    }
    return result;
}

std::optional<RunningApplication> X11Desktop::runningApplication(int32_t pid) {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    auto it = impl_->apps.find(pid);
    if (it == impl_->apps.end()) {
        return std::nullopt;
    }
    return RunningApplication(pid, it->second.bundleIdentifier, it->second.name);
}

bool X11Desktop::isHidden(int32_t pid) {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    auto it = impl_->apps.find(pid);
    return it != impl_->apps.end() && it->second.hidden;
}

bool X11Desktop::isActive(int32_t pid) {
    Impl::Locked locked(*impl_);
    impl_->takeInArrived();
    return impl_->activePid == pid && impl_->apps.contains(pid);
}

std::optional<QImage> X11Desktop::icon(int32_t pid) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    self.takeInArrived();
    auto app = self.apps.find(pid);
    if (app == self.apps.end()) {
        return std::nullopt;
    }
    if (!app->second.iconName.empty()) {
        const QString name = QString::fromStdString(app->second.iconName);
        const QIcon icon = name.startsWith('/') ? QIcon(name) : QIcon::fromTheme(name);
        if (!icon.isNull()) {
            return icon.pixmap(128, 128).toImage();
        }
    }
    // The largest _NET_WM_ICON of the application's frontmost window.
    for (xcb_window_t id : self.order) {
        if (self.windows.at(id).pid != pid) {
            continue;
        }
        auto reply = self.propertyReply(
            self.getProperty(id, self.atoms[NET_WM_ICON], XCB_ATOM_CARDINAL, 1u << 20),
            "reading the icon", id);
        const auto data = values32(reply.get());
        std::optional<QImage> best;
        for (size_t i = 0; i + 2 <= data.size();) {
            const uint32_t width = data[i];
            const uint32_t height = data[i + 1];
            const uint64_t count = uint64_t{width} * height;
            if (width == 0 || height == 0 || width > 1024 || height > 1024 ||
                i + 2 + count > data.size()) {
                break;
            }
            if (!best || static_cast<uint32_t>(best->width()) < width) {
                QImage image(static_cast<int>(width), static_cast<int>(height),
                             QImage::Format_ARGB32);
                std::memcpy(image.bits(), data.data() + i + 2, count * 4);
                best = image;
            }
            i += 2 + count;
        }
        return best;
    }
    return std::nullopt;
}

bool X11Desktop::activate(int32_t pid, RunningApplication::ActivationOption option) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    self.pump();
    if (!self.apps.contains(pid) || !self.connected) {
        return false;
    }
    std::vector<xcb_window_t> own;
    for (xcb_window_t id : self.order) {
        if (self.windows.at(id).pid == pid && !self.windows.at(id).minimized) {
            own.push_back(id);
        }
    }
    if (own.empty()) {
        return true;
    }
    if (option == RunningApplication::ActivationOption::activateAllWindows) {
        // Back to front, so they keep their order and the frontmost ends in front.
        for (auto it = own.rbegin(); it != own.rend(); ++it) {
            self.raise(*it);
        }
    }
    self.focus(own.front());
    return true;
}

bool X11Desktop::hide(int32_t pid) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    self.pump();
    if (!self.apps.contains(pid) || !self.windowManager || !self.connected) {
        return false;
    }
    std::set<xcb_window_t>& iconified = self.iconifiedByHide[pid];
    for (const auto& [id, win] : self.windows) {
        if (win.pid == pid && !win.minimized) {
            self.sendToRoot(id, self.atoms[WM_CHANGE_STATE],
                            {XCB_ICCCM_WM_STATE_ICONIC, 0, 0, 0, 0});
            iconified.insert(id);
        }
    }
    xcb_flush(self.connection);
    return true;
}

bool X11Desktop::unhide(int32_t pid) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    self.pump();
    if (!self.apps.contains(pid) || !self.connected) {
        return false;
    }
    // Without a hide of ours to undo (the user minimised every window), all of them come back.
    const auto hidden = self.iconifiedByHide.extract(pid);
    const bool undoHide = !hidden.empty() && !hidden.mapped().empty();
    for (const auto& [id, win] : self.windows) {
        if (win.pid == pid && win.minimized && (!undoHide || hidden.mapped().contains(id))) {
            if (self.windowManager) {
                self.sendToRoot(id, self.atoms[NET_ACTIVE_WINDOW],
                                {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
            } else {
                xcb_map_window(self.connection, id);
            }
        }
    }
    xcb_flush(self.connection);
    return true;
}

bool X11Desktop::terminate(int32_t pid) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    self.pump();
    auto app = self.apps.find(pid);
    // The signal goes only to the process this application is: not to a later one that took
    // the pid over.
    if (app == self.apps.end() || processStartTime(pid) != app->second.startTime) {
        return false;
    }
    return ::kill(pid, SIGTERM) == 0;
}

// ---- window list and shareable content

std::optional<std::vector<CGWindowInfo>> X11Desktop::windowList(CGWindowListOption option) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    self.takeInArrived();
    std::vector<std::pair<int32_t, xcb_window_t>> layered;
    for (xcb_window_t id : self.order) {
        layered.emplace_back(self.windows.at(id).layer, id);
    }
    std::stable_sort(layered.begin(), layered.end(),
                     [](const auto& lhs, const auto& rhs) { return lhs.first > rhs.first; });
    std::vector<CGWindowInfo> list;
    list.reserve(layered.size());
    for (const auto& [layer, id] : layered) {
        const Win& win = self.windows.at(id);
        const bool onScreen = win.viewable && !win.minimized;
        if (option == CGWindowListOption::onScreenOnly && !onScreen) {
            continue;
        }
        CGWindowInfo info;
        info.number = id;
        info.ownerPID = win.pid;
        if (auto app = self.apps.find(win.pid); app != self.apps.end()) {
            info.ownerName = app->second.name.value_or("");
        }
        info.name = win.title;
        info.layer = win.layer;
        info.bounds = self.frameOf(win);
        info.isOnscreen = onScreen;
        list.push_back(std::move(info));
    }
    return list;
}

SCShareableContent::Result X11Desktop::shareableContent(bool onScreenWindowsOnly) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    const auto list = windowList(onScreenWindowsOnly ? CGWindowListOption::onScreenOnly
                                                     : CGWindowListOption::all);
    SCShareableContent content;
    for (const CGWindowInfo& info : *list) {
        SCWindow window;
        window.windowID = info.number;
        window.frame = info.bounds;
        window.title = info.name;
        window.windowLayer = info.layer;
        window.isOnScreen = info.isOnscreen;
        if (auto app = self.apps.find(info.ownerPID); app != self.apps.end()) {
            window.owningApplication =
                SCRunningApplication{info.ownerPID, app->second.bundleIdentifier.value_or(""),
                                     app->second.name.value_or("")};
        }
        content.windows.push_back(std::move(window));
    }
    for (const ScreenInfo& info : self.screenInfos) {
        content.displays.push_back(SCDisplay{info.displayID, info.bounds});
    }
    return {std::move(content), {}};
}

// ---- screens and pointer

std::vector<NSScreen> X11Desktop::screens() {
    Impl::Locked locked(*impl_);
    std::vector<NSScreen> result;
    for (const ScreenInfo& info : impl_->screenInfos) {
        result.push_back(impl_->toScreen(info));
    }
    return result;
}

std::optional<NSScreen> X11Desktop::mainScreen() {
    Impl::Locked locked(*impl_);
    if (impl_->screenInfos.empty()) {
        return std::nullopt;
    }
    return impl_->toScreen(impl_->screenInfos.front());
}

std::vector<uint32_t> X11Desktop::activeDisplays() {
    Impl::Locked locked(*impl_);
    std::vector<uint32_t> ids;
    for (const ScreenInfo& info : impl_->screenInfos) {
        ids.push_back(info.displayID);
    }
    return ids;
}

CGRect X11Desktop::displayBounds(uint32_t displayID) {
    Impl::Locked locked(*impl_);
    for (const ScreenInfo& info : impl_->screenInfos) {
        if (info.displayID == displayID) {
            return info.bounds;
        }
    }
    return CGRect::zero();
}

CGPoint X11Desktop::mouseLocation() {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    if (!self.connected) {
        return CGPoint();
    }
    Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
        self.connection, xcb_query_pointer(self.connection, self.root), nullptr));
    self.pump();
    if (!pointer) {
        return CGPoint();
    }
    const double height = self.screenInfos.empty() ? 0.0 : self.screenInfos.front().bounds.height();
    return flippedY(
        CGPoint(pointer->root_x - self.primaryOrigin.x, pointer->root_y - self.primaryOrigin.y),
        height);
}

// ---- images

std::optional<QImage> X11Desktop::windowImage(uint32_t windowNumber, QSize fitInto) {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    self.pump();
    auto it = self.windows.find(windowNumber);
    if (it == self.windows.end() || !it->second.viewable || !self.connected) {
        return std::nullopt;
    }
    const xcb_window_t frame = it->second.frame != XCB_NONE ? it->second.frame : windowNumber;
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(self.connection, xcb_get_geometry(self.connection, frame), &error));
    logError("reading the geometry", frame, error);
    if (!geometry) {
        return std::nullopt;
    }
    const QSize size(geometry->width, geometry->height);
    // Scaled by the server where it can: the full picture of a large window is megabytes that
    // would cross the connection only to be thrown away.
    auto read = [&](xcb_drawable_t drawable) -> std::optional<QImage> {
        if (fitInto.isValid()) {
            if (auto scaled = readDrawableScaled(self.connection, self.root, self.renderFormats,
                                                 drawable, size, geometry->depth, fitInto)) {
                return scaled;
            }
        }
        auto full = readDrawable(self.connection, drawable, size, geometry->depth);
        if (full && fitInto.isValid() &&
            (size.width() > fitInto.width() || size.height() > fitInto.height())) {
            QImage scaled = full->scaled(fitInto, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(double(scaled.width()) / size.width());
            return scaled;
        }
        return full;
    };
    std::optional<QImage> image;
    if (self.compositeExtension) {
        // The window's own pixmap holds its pixels even where other windows cover it.
        xcb_composite_redirect_window(self.connection, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        const xcb_pixmap_t pixmap = xcb_generate_id(self.connection);
        xcb_composite_name_window_pixmap(self.connection, frame, pixmap);
        image = read(pixmap);
        xcb_free_pixmap(self.connection, pixmap);
        xcb_composite_unredirect_window(self.connection, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    }
    if (!image) {
        image = read(frame);
    }
    self.pump();
    return image;
}

std::optional<QImage> X11Desktop::desktopImage() {
    Impl::Locked locked(*impl_);
    Impl& self = *impl_;
    if (!self.connected) {
        return std::nullopt;
    }
    auto image = readDrawable(self.connection, self.root,
                              QSize(self.screen->width_in_pixels, self.screen->height_in_pixels),
                              self.screen->root_depth);
    self.pump();
    return image;
}

} // namespace platform::x11
