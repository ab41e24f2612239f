/*
 * Keeps the model of the X windows and of the applications that own them, and turns changes in it
 * into accessibility and workspace notifications. A window starts unannounced, is announced once
 * it is in view and ready, and only while announced does postWindow let its notifications through.
 * An application comes with the first window of its process and goes with the last. Workspace
 * notifications are queued in outbox as closures that hand the post to the main thread when run.
 * Stacking takes two steps: applyStacking stores heights, then rebuildOrder sorts the announced
 * windows by them. The conversions go between root pixels and frames measured from the primary
 * screen's top left corner.
 */
#include "platform/x11/X11DesktopImpl.h"

#include "platform/AXConstants.h"
#include "platform/AXObserver.h"
#include "platform/Dispatch.h"
#include "platform/InstalledApplications.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

namespace platform::x11 {

using namespace desktop;

namespace desktop {

// The position in this table is the atom's index: internAtoms stores the atom of name i in
// atoms[i]. A name added or moved here needs the same change in the enumeration that indexes
// atoms, or every later atom is taken for its neighbour.
const char* const kAtomNames[atomCount] = {
    "_NET_CLIENT_LIST",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_ACTIVE_WINDOW",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_SUPPORTED",
    "_NET_WM_NAME",
    "_NET_WM_PID",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_DESKTOP",
    "_NET_CURRENT_DESKTOP",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_FRAME_EXTENTS",
    "_GTK_FRAME_EXTENTS",
    "_NET_MOVERESIZE_WINDOW",
    "_NET_WM_MOVERESIZE",
    "_NET_RESTACK_WINDOW",
    "_NET_WM_ICON",
    "_NET_WM_CM_S0",
    "WM_STATE",
    "WM_CHANGE_STATE",
    "UTF8_STRING",
    "_XROOTPMAP_ID",
    "ESETROOT_PMAP_ID",
};

// Together with the pid this tells one process from a later one that got the same number. The
// result is 0 when the process is gone or its stat file can't be read.
uint64_t processStartTime(int32_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The last parenthesis is searched because the process name stands in parentheses and may hold
    // spaces and parentheses itself. In "42 (a) b) S 1" the name is "a) b"; two characters past
    // its closing parenthesis the text starts at "S", which is field 3.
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
    // readlink writes no terminating zero, so the string is built from the returned length.
    return std::string(buffer, static_cast<size_t>(length));
}

} // namespace desktop

// Callers depend on the announced flag: it has to be set before a creation is posted and may be
// cleared only after the destruction is, or the notification is dropped here. Windows without a
// known process stay silent too.
void X11Desktop::Impl::postWindow(const Win& win, const char* notification) {
    if (win.pid == 0 || !win.announced) {
        return;
    }
    const bool heard =
        AXNotificationHub::shared().post(AXUIElement::window(win.pid, win.id), notification);
    if (!heard && initialised && notification == std::string(kAXWindowCreatedNotification)) {
        // Kept so that retellUnheardCreations can post the creation again for this process. Only
        // creations are kept, and only after the start.
        unheardCreations[win.pid].insert(win.id);
        // An application that was running at start with no window in view (each full screen
        // or on another desktop) was never found by a scan: nobody observes it until it is
        // told as launched, as it would have been had it started now.
        if (auto app = apps.find(win.pid); app != apps.end() && !app->second.launchTold) {
            app->second.launchTold = true;
            postWorkspace(NSWorkspaceDidLaunchApplicationNotification, app->second);
        }
    }
}

void X11Desktop::Impl::retellUnheardCreations(int32_t pid) {
    auto it = unheardCreations.find(pid);
    if (it == unheardCreations.end()) {
        return;
    }
    // The set is moved out and its entry erased before anything is posted: postWindow puts an id
    // back into unheardCreations when again nobody hears it, which would otherwise change the set
    // being walked.
    const std::set<xcb_window_t> ids = std::move(it->second);
    unheardCreations.erase(it);
    for (xcb_window_t id : ids) {
        // The window may have gone, or lost its process to a reused pid, since its creation was
        // posted.
        if (auto found = windows.find(id); found != windows.end() && found->second.pid == pid) {
            postWindow(found->second, kAXWindowCreatedNotification);
        }
    }
}

namespace {

// Observers run on the main thread; the events may be read on another.
void onMainThread(std::function<void()> post) {
    if (dispatch::isMainThread()) {
        post();
    } else {
        dispatch::MainQueue::async(std::move(post));
    }
}

} // namespace

void X11Desktop::Impl::postWorkspace(const char* name, const App& app) {
    // The program was running before it could hear of any launch, and nothing outlives it
    // to hear of its end: like every desktop, this one tells of other applications only.
    const bool launchOrEnd = name == std::string(NSWorkspaceDidLaunchApplicationNotification) ||
                             name == std::string(NSWorkspaceDidTerminateApplicationNotification);
    if (launchOrEnd && app.pid == ownPid) {
        return;
    }
    // The closure owns copies of the name and of this handle, because it runs later, when the App
    // passed in may already be erased from apps.
    RunningApplication handle(app.pid, app.bundleIdentifier, app.name);
    outbox.push_back([name = std::string(name), handle] {
        onMainThread([name, handle] {
            NotificationCenter::workspaceCenter().post(name, {}, Workspace::userInfo(handle));
        });
    });
}

void X11Desktop::Impl::postBackgroundChanged() {
    outbox.push_back([] {
        onMainThread([] {
            NotificationCenter::defaultCenter().post(DesktopBackgroundDidChangeNotification);
        });
    });
}

namespace {

// `client` grown by `left`, `right`, `top` and `bottom`, all in root pixels.
CGRect grownBy(const CGRect& client, double left, double right, double top, double bottom) {
    // A client at (100, 100) of 800 by 600 with left 2, right 2, top 24 and bottom 2 becomes (98,
    // 76) of 804 by 626.
    return CGRect(client.origin.x - left, client.origin.y - top, client.size.width + left + right,
                  client.size.height + top + bottom);
}

} // namespace

// The indices run left, right, top, bottom, as in _NET_FRAME_EXTENTS. takeGeometry compares this
// frame before and after a read to decide whether the window moved or was resized.
CGRect X11Desktop::Impl::frameOf(const Win& win) const {
    return fromRoot(grownBy(win.clientRect, double(win.shownExtent(0)), double(win.shownExtent(1)),
                            double(win.shownExtent(2)), double(win.shownExtent(3))));
}

// Grows the client by the window manager's extents as they are stored, where frameOf goes through
// shownExtent.
CGRect X11Desktop::Impl::outerFrameOf(const Win& win) const {
    return fromRoot(
        grownBy(win.clientRect, win.extents[0], win.extents[1], win.extents[2], win.extents[3]));
}

// Root pixels become Qt coordinates first, and then the primary screen's origin is taken off, so
// that its top left corner is (0, 0). readScreens sets both space and primaryOrigin.
CGRect X11Desktop::Impl::fromRoot(const CGRect& root) const {
    const QRectF qt = space.toQt(QRectF(root.minX(), root.minY(), root.width(), root.height()));
    return CGRect(qt.x() - primaryOrigin.x, qt.y() - primaryOrigin.y, qt.width(), qt.height());
}

CGPoint X11Desktop::Impl::fromRoot(CGPoint root) const {
    const QPointF qt = space.toQt(QPointF(root.x, root.y));
    return CGPoint(qt.x() - primaryOrigin.x, qt.y() - primaryOrigin.y);
}

// The inverse of fromRoot: the primary origin is added back before the change to root pixels, and
// the result is whole pixels.
QRect X11Desktop::Impl::toRoot(const CGRect& frame) const {
    const QRectF root =
        space.toRoot(QRectF(frame.minX() + primaryOrigin.x, frame.minY() + primaryOrigin.y,
                            frame.width(), frame.height()));
    // Rounded edge by edge, so that two frames that touch still touch.
    const auto whole = [](double value) {
        // The clamp keeps the value within the range of int, outside which the cast would be
        // undefined.
        return static_cast<int>(std::clamp(std::round(value), -1e9, 1e9));
    };
    const int left = whole(root.left());
    const int top = whole(root.top());
    // The size is the difference of rounded edges. Frames from 0 to 100.5 and from 100.5 to 200
    // become 0 to 101 and 101 to 200; rounding the second one's width of 99.5 by itself would give
    // 100 and end it at 201.
    return QRect(left, top, whole(root.right()) - left, whole(root.bottom()) - top);
}

// Returns whether the connection can still be used. An X connection in error does not recover, so
// connected is not set again here, and lostReported makes the warning and the handler happen once
// however often this is called.
bool X11Desktop::Impl::checkConnection() {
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
            // The handler is copied into the closure and goes through the main queue, so it does
            // not run inside the caller that noticed the loss.
            outbox.push_back([handler = lostHandler] { dispatch::MainQueue::async(handler); });
        }
    }
    return connected;
}

// Accepts either the client window or the frame around it, since events may name either. XCB_NONE
// means the window belongs to no known client.
xcb_window_t X11Desktop::Impl::clientFor(xcb_window_t window) const {
    if (windows.contains(window)) {
        return window;
    }
    auto it = clientOfFrame.find(window);
    return it != clientOfFrame.end() ? it->second : XCB_NONE;
}

// The order runs from front to back and holds announced windows only. It reads the stackOrder left
// by applyStacking, so that has to run first when the stacking changed.
void X11Desktop::Impl::rebuildOrder() {
    order.clear();
    for (const auto& [id, win] : windows) {
        if (win.announced) {
            order.push_back(id);
        }
    }
    std::sort(order.begin(), order.end(), [this](xcb_window_t lhs, xcb_window_t rhs) {
        const Win& left = windows.at(lhs);
        const Win& right = windows.at(rhs);
        // The place in the client list only breaks ties. With (stackOrder, listOrder) of A (3, 1),
        // B (0, 2) and C (0, 5), the order is A, C, B.
        return std::pair(left.stackOrder, left.listOrder) >
               std::pair(right.stackOrder, right.listOrder);
    });
}

void X11Desktop::Impl::applyStacking() {
    for (auto& [id, win] : windows) {
        // A framed client is not a child of the root itself, so its frame is looked up in its
        // place.
        const std::optional<size_t> height =
            topLevels.heightOf(win.frame != XCB_NONE ? win.frame : id);
        // One is added so that 0 can mean "not among the top-level windows": the lowest window
        // gets 1, and those not found sort behind it.
        win.stackOrder = height ? *height + 1 : 0;
    }
}

// Windows that are not ready stay in unannounced and are tried again on the next call. Ids whose
// window has gone are dropped on the way.
void X11Desktop::Impl::announceReadyWindows() {
    bool changed = false;
    for (auto it = unannounced.begin(); it != unannounced.end();) {
        auto found = windows.find(*it);
        if (found == windows.end()) {
            it = unannounced.erase(it);
            continue;
        }
        Win& win = found->second;
        // Until the start is over, isReady is not asked, so windows already there are announced as
        // they are. A window that just left full screen waits until takeGeometry sees its size
        // change.
        if (!inView(win) || (initialised && !isReady(win)) || win.fullScreenSizeLeft) {
            ++it;
            continue;
        }
        // The flag comes before the post, since postWindow ignores unannounced windows.
        win.announced = true;
        changed = true;
        postWindow(win, kAXWindowCreatedNotification);
        it = unannounced.erase(it);
    }
    if (changed) {
        announcedInPass = true;
        rebuildOrder();
    }
}

bool X11Desktop::Impl::inView(const Win& win) const {
    if (win.fullScreen) {
        return false;
    }
    return !onOtherDesktop(win);
}

// Tells observers that a window is destroyed when it goes full screen or to another desktop,
// though it stays in windows. Being back in unannounced, it is announced as created once it
// returns to view.
void X11Desktop::Impl::withdrawFromView(Win& win) {
    if (!win.announced || inView(win)) {
        return;
    }
    // Posted while the window still counts as announced, or postWindow would drop it.
    postWindow(win, kAXUIElementDestroyedNotification);
    win.announced = false;
    unannounced.insert(win.id);
    std::erase(order, win.id);
    movesInFlight.erase(win.id);
}

// Makes sure apps has an entry for the window's process. It needs pid, wmInstance and wmClass
// already filled in, since the application's identity is matched from them.
void X11Desktop::Impl::attachToApplication(Win& win) {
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
        // The other windows of the old process lose their pid, so that they don't pass to the new
        // application. With pid 0 they also post nothing more.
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
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is taken; an
    // empty path gives an empty name.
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
    // Applications found during the start are not told as launched; postWindow does that later if
    // nobody hears a window of theirs being created.
    app.launchTold = !initial;
    apps[win.pid] = app;
    if (!initial) {
        postWorkspace(NSWorkspaceDidLaunchApplicationNotification, app);
    }
}

// Clears every trace of the window before observers hear of its end. When it was the last window
// of its process, the application ends too, whether or not the process still runs.
void X11Desktop::Impl::removeWindow(xcb_window_t id) {
    auto it = windows.find(id);
    if (it == windows.end()) {
        return;
    }
    // A copy, because the entry is erased next while its pid, frame and announced flag are still
    // needed below.
    const Win win = it->second;
    windows.erase(it);
    if (win.frame != XCB_NONE && win.frame != id) {
        clientOfFrame.erase(win.frame);
    }
    windowImages.forget(win.frame != XCB_NONE ? win.frame : id);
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

// An application counts as hidden when it has at least one window and all of its windows are
// minimized. Only the turn back to shown posts a notification here; becoming hidden is just
// stored.
void X11Desktop::Impl::updateHidden() {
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

NSScreen X11Desktop::Impl::toScreen(const ScreenInfo& info) const {
    // The first entry is the primary screen, whose height is the base for flipping all screens
    // from y downwards to y upwards.
    const double height = screenInfos.empty() ? 0.0 : screenInfos.front().bounds.height();
    NSScreen result;
    result.displayID = info.displayID;
    result.frame = info.bounds.yFlipped(height);
    result.visibleFrame = info.available.yFlipped(height);
    return result;
}

Win* X11Desktop::Impl::windowOf(const AXUIElement& element) {
    // X ids have 32 bits: a larger token would be cut by the cast below and could hit another
    // window.
    if (element.kind() != AXUIElement::Kind::window || element.token() > UINT32_MAX) {
        return nullptr;
    }
    auto it = windows.find(static_cast<xcb_window_t>(element.token()));
    // The process is compared as well, since the server may give a destroyed window's id to a new
    // one of another application.
    if (it == windows.end() || !it->second.announced || it->second.pid == 0 ||
        it->second.pid != element.processID()) {
        return nullptr;
    }
    return &it->second;
}

// Prefers the active window; if that is not this application's, takes its frontmost window that is
// not minimized. Looking up each id with at() relies on removeWindow taking it out of order and
// windows alike.
std::optional<xcb_window_t> X11Desktop::Impl::focusedWindow(int32_t pid) const {
    if (activePid == pid && windows.contains(activeWindow) && windows.at(activeWindow).announced) {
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

} // namespace platform::x11
