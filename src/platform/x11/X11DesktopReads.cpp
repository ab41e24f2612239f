/*
 * Reads windows, focus, desktop and screens from the X server into the model and posts what
 * changed. Reading is split in two: the ask functions send requests and return their cookies, the
 * take functions collect the replies, so that many windows share one round trip. syncClientList
 * does the full pass of removing, adding and stacking, while readWindows rereads only the windows
 * it is given. State is taken before geometry, because the shadow is treated differently for a
 * minimized window. Whatever needs another look is marked in geometryDirty, stateDirty,
 * activeDirty or stackingDirty.
 */
#include "platform/x11/X11DesktopImpl.h"

#include "platform/AXConstants.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QString>

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform::x11 {

using namespace desktop;

namespace {

// Invalid UTF-8 becomes U+FFFD, so a title never carries bytes the model cannot show.
std::string repairedUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

std::string latin1ToUtf8(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

} // namespace

// All requests go out before the first reply is awaited, so the whole table costs one round trip
// instead of one for each name.
void X11Desktop::Impl::internAtoms() {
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

// Only sends the request; the reply has to be fetched with the returned cookie. The length counts
// units of 32 bits, not bytes: 4096 for a title allows 16384 bytes, and 1 is enough for a single
// window or number.
xcb_get_property_cookie_t X11Desktop::Impl::getProperty(xcb_window_t window, xcb_atom_t property,
                                                        xcb_atom_t type, uint32_t length) {
    return xcb_get_property(connection, 0, window, property, type, 0, length);
}

// Waits for the reply and logs an error under the given description. The result is null when the
// request failed, as for a destroyed window; a property that is merely not set still gives a
// reply, with no value in it.
Reply<xcb_get_property_reply_t> X11Desktop::Impl::propertyReply(xcb_get_property_cookie_t cookie,
                                                                const char* what,
                                                                xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
    logError(what, window, error);
    return reply;
}

// Returns the managed windows from bottom to top. On the way it also refreshes topLevels,
// windowManager and managerCheck, which syncClientList and takeGeometry use afterwards.
std::vector<xcb_window_t> X11Desktop::Impl::readClientList() {
    // One round trip for the check, both lists and the root's children as the server stacks
    // them.
    const auto checkCookie = getProperty(root, atoms[NET_SUPPORTING_WM_CHECK], XCB_ATOM_WINDOW, 1);
    const auto stackingCookie =
        getProperty(root, atoms[NET_CLIENT_LIST_STACKING], XCB_ATOM_WINDOW, 65536);
    const auto clientsCookie = getProperty(root, atoms[NET_CLIENT_LIST], XCB_ATOM_WINDOW, 65536);
    const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(connection, root);
    auto check = propertyReply(checkCookie, "reading the window-manager check", root);
    auto stacking = propertyReply(stackingCookie, "reading the stacking list", root);
    auto clients = propertyReply(clientsCookie, "reading the client list", root);
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, treeCookie, &error));
    logError("listing the top-level windows", root, error);
    // The children lie inside the reply, so this pointer is valid only as long as tree lives; the
    // search without a window manager below still reads through it.
    const xcb_window_t* children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
    const int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
    if (tree) {
        // Events carry the sequence number of the last request the server had processed, so the
        // request's own number places this snapshot among them.
        topLevels.reset(std::vector<xcb_window_t>(children, children + count), treeCookie.sequence);
    }
    const auto checkWindows = propertyWords(check.get());
    windowManager = !checkWindows.empty() && checkWindows[0] != XCB_NONE;
    const xcb_window_t checkWindow = windowManager ? checkWindows[0] : XCB_NONE;
    if (checkWindow != managerCheck) {
        // The first look finds the window manager the program started with: no change.
        if (managerCheckRead) {
            managerChanged = Clock::now();
        }
        managerCheck = checkWindow;
    }
    managerCheckRead = true;
    if (windowManager) {
        // The stacking list is preferred because it is ordered; a window manager that sets only
        // _NET_CLIENT_LIST still gives the windows, though in another order.
        auto list = propertyWords(stacking.get());
        return list.empty() ? propertyWords(clients.get()) : list;
    }
    // No window manager: the mapped top-level windows that take part in window management.
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (int i = 0; i < count; ++i) {
        cookies.push_back(xcb_get_window_attributes(connection, children[i]));
    }
    std::vector<xcb_window_t> list;
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, cookies[i], nullptr));
        // Menus and tooltips set override_redirect to stay out of window management, and
        // input-only windows show nothing. Viewable means that the window and all its ancestors
        // are mapped.
        if (attributes && !attributes->override_redirect &&
            attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT &&
            attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            list.push_back(children[i]);
        }
    }
    return list;
}

// Brings windows in line with the server. Windows that went are removed before new ones are added,
// and heights and order are worked out last, when the frames of the new windows are known.
void X11Desktop::Impl::syncClientList() {
    const std::vector<xcb_window_t> bottomToTop = readClientList();
    std::set<xcb_window_t> present(bottomToTop.begin(), bottomToTop.end());
    // Collected first, because removeWindow erases from the map this loop walks.
    std::vector<xcb_window_t> gone;
    for (const auto& [id, win] : windows) {
        if (!present.contains(id)) {
            gone.push_back(id);
        }
    }
    // Also without a window manager: while one replaces another, the clients are between
    // frames, and a window the old one left in the normal state is not gone.
    for (xcb_window_t id : stillShown(gone)) {
        std::erase(gone, id);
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
    uint64_t listed = 0;
    for (xcb_window_t id : bottomToTop) {
        if (auto found = windows.find(id); found != windows.end()) {
            // Counts from 1 at the bottom, so a larger number is nearer the front: a list of A, B,
            // C gives 1, 2, 3. Windows kept by stillShown but missing from the list keep their
            // former number.
            found->second.listOrder = ++listed;
        }
    }
    // What a person sees in front decides, not the window manager's list: fluxbox keeps that in
    // the order its windows were mapped.
    stackingDirty = false;
    applyStacking();
    rebuildOrder();
}

// Picks those ids that still exist and are mapped or count as managed. Errors are freed without a
// log entry, since a destroyed window is an expected case here.
std::vector<xcb_window_t> X11Desktop::Impl::stillShown(const std::vector<xcb_window_t>& ids) {
    std::vector<xcb_get_window_attributes_cookie_t> attributeCookies;
    std::vector<xcb_get_property_cookie_t> stateCookies;
    for (xcb_window_t id : ids) {
        attributeCookies.push_back(xcb_get_window_attributes(connection, id));
        stateCookies.push_back(getProperty(id, atoms[WM_STATE], atoms[WM_STATE], 2));
    }
    std::vector<xcb_window_t> shown;
    for (size_t i = 0; i < ids.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, attributeCookies[i], &error));
        std::free(error); // destroyed: its DestroyNotify may still be on its way
        error = nullptr;
        Reply<xcb_get_property_reply_t> state(
            xcb_get_property_reply(connection, stateCookies[i], &error));
        std::free(error);
        // Without attributes the window no longer exists. Its state reply has been taken already,
        // so skipping it leaves nothing waiting on the connection.
        if (!attributes) {
            continue;
        }
        const auto wmState = propertyWords(state.get());
        // A window manager withdraws a window the client withdrew (WM_STATE withdrawn or
        // deleted); normal or iconic means it still counts as shown, also while it is unmapped
        // for a moment, as when a new window manager takes it into a frame of its own.
        constexpr uint32_t kNormalState = 1;
        constexpr uint32_t kIconicState = 3;
        // An unmapped window with WM_STATE 1 or 3 is kept; an unmapped one with 0, or without the
        // property, is left out and gets removed by syncClientList.
        if (attributes->map_state == XCB_MAP_STATE_VIEWABLE ||
            (!wmState.empty() && (wmState[0] == kNormalState || wmState[0] == kIconicState))) {
            shown.push_back(ids[i]);
        }
    }
    return shown;
}

// Each search begins at the client itself. Ids no longer in windows are left out, so no requests
// are sent for them.
X11Desktop::Impl::FrameSearch X11Desktop::Impl::startFrom(const std::set<xcb_window_t>& ids) const {
    FrameSearch start;
    for (xcb_window_t id : ids) {
        if (windows.contains(id)) {
            start[id] = id;
        }
    }
    return start;
}

// Handles one answer of the search: a window whose parent is the root is the top-level one and so
// the client's frame, otherwise the search goes on from the parent. For a client W inside F on the
// root, the first step puts F into next and the second sets frames[W] to F. An unframed client
// becomes its own frame.
void X11Desktop::Impl::stepUp(xcb_window_t client, xcb_window_t window, xcb_window_t parent,
                              FrameSearch& frames, FrameSearch& next) const {
    if (parent == root || parent == XCB_NONE) {
        frames[client] = window;
    } else {
        next[client] = parent;
    }
}

// Takes the searches still under way and the frames already found, so addWindows can pass in the
// results of its first step. A client whose search is not finished after the 8 levels, or whose
// query fails, keeps the frame it had.
void X11Desktop::Impl::resolveFrames(FrameSearch current, FrameSearch frames) {
    // Each pass goes one level up for every window still below a frame.
    for (int level = 0; level < 8 && !current.empty(); ++level) {
        std::vector<std::pair<xcb_window_t, xcb_query_tree_cookie_t>> cookies;
        for (const auto& [client, window] : current) {
            cookies.emplace_back(client, xcb_query_tree(connection, window));
        }
        std::map<xcb_window_t, xcb_window_t> next;
        for (auto& [client, cookie] : cookies) {
            xcb_generic_error_t* error = nullptr;
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, cookie, &error));
            std::free(error); // gone: its DestroyNotify removes it
            if (tree) {
                // current[client] is the window just asked about, and tree->parent the one above
                // it.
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
        // An unchanged frame costs nothing: the image is kept and no new reading is asked for.
        if (win.frame != frame) {
            if (win.frame != XCB_NONE) {
                // The old frame must stop leading to this client, or clientFor would go on
                // answering for it.
                clientOfFrame.erase(win.frame);
                windowImages.forget(win.frame);
            }
            win.frame = frame;
            // clientOfFrame holds real frames only; an unframed client is found by clientFor
            // directly in windows.
            if (frame != client) {
                clientOfFrame[frame] = client;
            }
            // The new frame may have other borders and another place, and applyStacking finds a
            // window's height by its frame, so both have to be worked out again.
            geometryDirty.insert(client);
            stackingDirty = true;
        }
    }
}

// Works in phases: send all requests for all windows, create a Win for each accepted one, take the
// remaining replies, find the frames, attach the applications and announce. The windows must be in
// the map before the take functions run, as those drop what they read for an unknown id.
void X11Desktop::Impl::addWindows(const std::vector<xcb_window_t>& ids) {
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
        // Events are selected before anything is read: a change made after the reads then arrives
        // as an event, where the other order would leave a gap in which it could be missed.
        p.select = xcb_change_window_attributes_checked(connection, id, XCB_CW_EVENT_MASK, &mask);
        p.attributes = xcb_get_window_attributes(connection, id);
        p.pid = getProperty(id, atoms[NET_WM_PID], XCB_ATOM_CARDINAL, 1);
        p.wmClass = getProperty(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
        p.type = getProperty(id, atoms[NET_WM_WINDOW_TYPE], XCB_ATOM_ATOM, 32);
        p.transient = getProperty(id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
        // Remembered for each window because a reply may be fetched only for a request that was
        // really sent.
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
                    // The server reports which process holds the connection that made the window.
                    // A client on another machine has no local process, and resPid then stays 0.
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
        const auto pids = propertyWords(pidReply.get());
        // The server's answer comes before _NET_WM_PID, which the client writes itself and may get
        // wrong, for instance from inside a container. If both are missing the pid is 0, and the
        // window belongs to no application and posts nothing.
        win.pid = resPid != 0 ? resPid : (!pids.empty() ? static_cast<int32_t>(pids[0]) : 0);
        const std::string classes = propertyBytes(classReply.get());
        // WM_CLASS holds two strings, each ended by a zero byte. "xterm\0XTerm\0" splits at 5 into
        // the instance "xterm" and the class "XTerm", whose own zero is cut off below. Without a
        // zero byte everything is the instance and the class stays empty.
        const size_t split = classes.find('\0');
        win.wmInstance = classes.substr(0, split);
        if (split != std::string::npos) {
            win.wmClass = classes.substr(split + 1);
            win.wmClass.erase(std::find(win.wmClass.begin(), win.wmClass.end(), '\0'),
                              win.wmClass.end());
        }
        const auto types = propertyWords(typeReply.get());
        const bool transient = !propertyWords(transientReply.get()).empty() &&
                               propertyWords(transientReply.get())[0] != XCB_NONE;
        // Only the first type counts, as clients list them by preference. No type and no
        // transient-for gives a standard window, no type with transient-for a dialog, and a type
        // such as a dock or a desktop gives "AXUnknown".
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
        // For a window left out these calls only fetch the replies. For an accepted one they fill
        // the entry without posting, because it is not announced yet.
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
    // Must come before announcing, so that each new window has its frame, and so its height in the
    // stacking, when the order is built.
    resolveFrames(std::move(next), std::move(frames));
    for (xcb_window_t id : accepted) {
        // Just read: events that arrive later mark it again.
        geometryDirty.erase(id);
        auto it = windows.find(id);
        if (it == windows.end()) {
            continue;
        }
        // The application is attached before the window is announced, because postWindow looks it
        // up in apps when nobody hears the creation.
        attachToApplication(it->second);
        unannounced.insert(id);
    }
    // A new window that is not minimized can end the hidden state of its application, and a new
    // application needs its first value.
    updateHidden();
    announceReadyWindows();
}

// Asks for both titles at once, so the fallback to WM_NAME costs no second round trip. WM_NAME is
// asked with any type because clients store it in several encodings, and takeTitle looks at the
// type it gets.
X11Desktop::Impl::TitleRequest X11Desktop::Impl::askTitle(xcb_window_t id) {
    return {id, getProperty(id, atoms[NET_WM_NAME], atoms[UTF8_STRING], 4096),
            getProperty(id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 4096)};
}

// Four sources are needed together: the window manager's state list, the older WM_STATE, the
// desktop number and whether the window is mapped.
X11Desktop::Impl::StateRequest X11Desktop::Impl::askState(xcb_window_t id) {
    return {id, getProperty(id, atoms[NET_WM_STATE], XCB_ATOM_ATOM, 64),
            getProperty(id, atoms[WM_STATE], atoms[WM_STATE], 2),
            getProperty(id, atoms[NET_WM_DESKTOP], XCB_ATOM_CARDINAL, 1),
            xcb_get_window_attributes(connection, id)};
}

// The server gives a window's position relative to its parent, which for a framed client is the
// frame. Translating the client's point (0, 0) to the root gives its place on the screen instead.
X11Desktop::Impl::GeometryRequest X11Desktop::Impl::askGeometry(xcb_window_t id) {
    return {id,
            xcb_get_geometry(connection, id),
            xcb_translate_coordinates(connection, id, root, 0, 0),
            getProperty(id, atoms[NET_FRAME_EXTENTS], XCB_ATOM_CARDINAL, 4),
            getProperty(id, atoms[GTK_FRAME_EXTENTS], XCB_ATOM_CARDINAL, 4),
            xcb_icccm_get_wm_normal_hints(connection, id)};
}

// Both replies are taken before the window is looked up, so that one removed meanwhile leaves no
// reply behind. The same holds for takeState and takeGeometry.
void X11Desktop::Impl::takeTitle(const TitleRequest& request) {
    const xcb_window_t id = request.id;
    auto netReply = propertyReply(request.netName, "reading the title", id);
    auto wmReply = propertyReply(request.wmName, "reading the title", id);
    auto it = windows.find(id);
    if (it == windows.end() || !netReply) {
        return;
    }
    std::string title;
    // Format 8 means the property is set and holds bytes. When it is not set the reply has format
    // 0, and the title comes from WM_NAME, read as Latin-1 if its type is STRING and as UTF-8
    // otherwise.
    if (netReply->format == 8 && xcb_get_property_value_length(netReply.get()) > 0) {
        title = repairedUtf8(propertyBytes(netReply.get()));
    } else if (wmReply && wmReply->type == XCB_ATOM_STRING) {
        title = latin1ToUtf8(propertyBytes(wmReply.get()));
    } else {
        title = repairedUtf8(propertyBytes(wmReply.get()));
    }
    // Programs often write the same title again; only a real change is posted.
    if (title != it->second.title) {
        it->second.title = title;
        postWindow(it->second, kAXTitleChangedNotification);
    }
}

// Works by comparing the old state in win with the new one, so the order matters: what depends on
// the old values is worked out before they are overwritten, and the view is checked after.
void X11Desktop::Impl::takeState(const StateRequest& request) {
    const xcb_window_t id = request.id;
    auto netReply = propertyReply(request.netState, "reading the window state", id);
    auto wmReply = propertyReply(request.wmState, "reading the window state", id);
    auto desktopReply = propertyReply(request.desktop, "reading the window's desktop", id);
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, request.attributes, &error));
    std::free(error);
    auto it = windows.find(id);
    if (it == windows.end() || !attributes) {
        return;
    }
    const auto states = propertyWords(netReply.get());
    const auto wm = propertyWords(wmReply.get());
    const bool netHidden =
        std::find(states.begin(), states.end(), atoms[NET_WM_STATE_HIDDEN]) != states.end();
    const bool iconic = !wm.empty() && wm[0] == XCB_ICCCM_WM_STATE_ICONIC;
    Win& win = it->second;
    // Taken before fullScreen and desktop change, to be compared with the new answer below.
    const bool wasInView = inView(win);
    const auto hasState = [&](Atom state) {
        return std::find(states.begin(), states.end(), atoms[state]) != states.end();
    };
    const bool leftFullScreen = win.fullScreen && !hasState(NET_WM_STATE_FULLSCREEN);
    if (leftFullScreen) {
        win.leftFullScreenAt = Clock::now();
        // The window manager may size it before or after it says so: while it still covers a
        // screen, it has not been sized yet.
        const bool coversAScreen =
            std::any_of(screenInfos.begin(), screenInfos.end(), [&](const ScreenInfo& screen) {
                return screen.bounds.size == fromRoot(win.clientRect).size;
            });
        if (!win.announced && coversAScreen) {
            // Remembers the full-screen size, for example 1920 by 1080, and so holds back the
            // announcement in announceReadyWindows until takeGeometry reads another size.
            // Otherwise the window would be announced with a frame it is about to lose.
            win.fullScreenSizeLeft = win.clientRect.size;
        }
    }
    win.fullScreen = hasState(NET_WM_STATE_FULLSCREEN);
    win.maximizedVertically = hasState(NET_WM_STATE_MAXIMIZED_VERT);
    win.maximizedHorizontally = hasState(NET_WM_STATE_MAXIMIZED_HORZ);
    const auto desktops = propertyWords(desktopReply.get());
    win.desktop = desktops.empty() ? std::nullopt : std::optional<uint32_t>(desktops[0]);
    win.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    // Some window managers make windows iconic merely because their desktop is not shown, which
    // must not count as minimized. The flag is set when a window on another desktop turns iconic,
    // or loses its hidden mark while iconic, and it lasts until the window is no longer iconic.
    // The test needs the new desktop but the old iconic and netHidden, so it stands between their
    // updates.
    if (!iconic) {
        win.iconicOffDesktop = false;
    } else if ((!win.iconic || (win.netHidden && !netHidden)) && onOtherDesktop(win)) {
        win.iconicOffDesktop = true;
    }
    win.iconic = iconic;
    win.netHidden = netHidden;
    // The hidden mark alone is enough. Iconic counts only if it was not caused by the desktop: an
    // iconic window with iconicOffDesktop set and no hidden mark is not minimized.
    const bool hidden = netHidden || (iconic && !win.iconicOffDesktop);
    // Runs before the minimized change is posted, so observers of a window leaving the view hear
    // of its destruction and nothing after it.
    withdrawFromView(win);
    if (inView(win) != wasInView) {
        // The application in front is the one of the active window in view.
        activeDirty = true;
    }
    if (!win.announced && isReady(win)) {
        // Announced with where the window manager put it.
        geometryDirty.insert(id);
    }
    // The new value is stored before posting, and updateHidden follows because the application's
    // hidden state depends on all its windows being minimized.
    if (hidden != win.minimized) {
        win.minimized = hidden;
        postWindow(win, hidden ? kAXWindowMiniaturizedNotification
                               : kAXWindowDeminiaturizedNotification);
        updateHidden();
    }
}

// Compares the whole frame before and after, so a change of the borders or the shadow alone is
// also posted as a move or a resize. Nothing is stored unless both size and position were read.
void X11Desktop::Impl::takeGeometry(const GeometryRequest& request) {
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
    auto shadow = propertyReply(request.shadow, "reading the client's frame extents", id);
    xcb_size_hints_t hints{};
    error = nullptr;
    const bool hasHints =
        xcb_icccm_get_wm_normal_hints_reply(connection, request.sizeHints, &hints, &error) != 0;
    std::free(error); // gone meanwhile: the geometry's read says so
    auto it = windows.find(id);
    if (it == windows.end() || !geometry || !origin) {
        return;
    }
    Win& win = it->second;
    // Must be taken before clientRect, extents and shadow are overwritten, as frameOf reads from
    // them.
    const CGRect before = frameOf(win);
    win.clientRect = CGRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    win.borderWidth = geometry->border_width;
    win.sizeSteps = hasHints ? clientSizeSteps(hints) : ClientSizeSteps{};
    const auto values = propertyWords(extents.get());
    for (size_t i = 0; i < 4; ++i) {
        // A window manager never draws a frame wider than the screen; a larger value is a
        // broken property.
        win.extents[i] = windowManager && values.size() == 4 && values[i] < 4096 ? values[i] : 0;
    }
    takeShadow(win, propertyWords(shadow.get()), geometry->width, geometry->height);
    const CGRect after = frameOf(win);
    // Window managers move it, frame it and size it in steps: only a new size of the client
    // ends the wait.
    if (win.fullScreenSizeLeft && !(win.clientRect.size == *win.fullScreenSizeLeft)) {
        win.fullScreenSizeLeft.reset();
    }
    if (!(before.origin == after.origin)) {
        postWindow(win, kAXWindowMovedNotification);
    }
    if (!(before.size == after.size)) {
        postWindow(win, kAXWindowResizedNotification);
    }
}

// Stores the client's own _GTK_FRAME_EXTENTS, the invisible margin around windows that draw their
// own shadow. It uses win.minimized, so the state has to be taken first.
void X11Desktop::Impl::takeShadow(Win& win, const std::vector<uint32_t>& values, uint32_t width,
                                  uint32_t height) {
    // A property missing while the window is minimized does not clear the shadow, which would make
    // the frame jump. If a nonzero shadow was kept, the flag goes on protecting it after the
    // window is shown again, until the property is read with values. With all sides 0 there is
    // nothing to keep.
    if (values.empty() && (win.minimized || win.shadowKeptWhileMinimized)) {
        win.shadowKeptWhileMinimized = std::any_of(std::begin(win.shadow), std::end(win.shadow),
                                                   [](uint32_t side) { return side != 0; });
        return;
    }
    win.shadowKeptWhileMinimized = false;
    // A shadow takes part of the window, never all of it.
    const bool fits = values.size() == 4 && uint64_t{values[0]} + values[1] < width &&
                      uint64_t{values[2]} + values[3] < height;
    // If the margins don't fit, all four become 0 rather than just the bad pair: left 50 and right
    // 50 in a window 100 wide leave nothing, as 100 is not less than 100. The sums are made in 64
    // bits so that huge values can't wrap round and pass.
    for (size_t i = 0; i < 4; ++i) {
        win.shadow[i] = fits ? values[i] : 0;
    }
}

// Sends every request of all three kinds before taking the first reply. The geometry set is passed
// by value because it is extended here.
void X11Desktop::Impl::readWindows(const std::set<xcb_window_t>& titles,
                                   const std::set<xcb_window_t>& states,
                                   std::set<xcb_window_t> geometry) {
    // A window still unannounced may become ready with this state and is then announced with its
    // frame, so its geometry is read in the same round.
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
    // States go before geometries, both for the order takeShadow needs and because takeState may
    // mark a geometry dirty that the next loop has just read.
    for (const StateRequest& request : stateRequests) {
        takeState(request);
    }
    for (const GeometryRequest& request : geometryRequests) {
        takeGeometry(request);
        geometryDirty.erase(request.id); // read after the state that asked for it
    }
}

// Follows the window manager's active window and derives from it the application in front. It
// needs the windows' state to be current, since a window out of view does not count.
void X11Desktop::Impl::readActiveWindow() {
    auto reply = propertyReply(getProperty(root, atoms[NET_ACTIVE_WINDOW], XCB_ATOM_WINDOW, 1),
                               "reading the active window", root);
    const auto values = propertyWords(reply.get());
    activeWindow = values.empty() ? XCB_NONE : values[0];
    if (const auto it = windows.find(activeWindow);
        it == windows.end() || it->second.pid != ownPid) {
        // Keeps the last active window that is not the program's own, so it stays unchanged while
        // one of the program's windows has the keyboard. It can be XCB_NONE when nothing is
        // active.
        keyboardBeforeOwn = activeWindow;
    }
    letDownFullScreenWindows();
    std::optional<int32_t> pid;
    // A full-screen window stands apart from the desktop: its application does not become
    // the desktop's application in front.
    if (auto it = windows.find(activeWindow);
        it != windows.end() && it->second.pid != 0 && inView(it->second)) {
        pid = it->second.pid;
    }
    // A request to activate an application stays open only as long as that application is the one
    // in front.
    if (pid != activationAsked) {
        activationAsked.reset();
    }
    // Posted only when the application changes; moving between two windows of the same one is
    // silent.
    if (pid && pid != activePid) {
        activePid = pid;
        if (auto app = apps.find(*pid); app != apps.end()) {
            postWorkspace(NSWorkspaceDidActivateApplicationNotification, app->second);
        }
    } else if (!pid) {
        // With no application in front the old one is forgotten, so that its return is posted as
        // an activation again.
        activePid.reset();
    }
}

// Changing the desktop changes what is in view: windows of the old one are withdrawn at once,
// while those of the new one are only marked for a fresh reading of their state.
void X11Desktop::Impl::readCurrentDesktop() {
    auto reply = propertyReply(getProperty(root, atoms[NET_CURRENT_DESKTOP], XCB_ATOM_CARDINAL, 1),
                               "reading the current desktop", root);
    const auto values = propertyWords(reply.get());
    // Without the property the desktop is unknown, which is kept apart from desktop 0.
    currentDesktop = values.empty() ? std::nullopt : std::optional<uint32_t>(values[0]);
    activeDirty = true;
    for (auto& [id, win] : windows) {
        withdrawFromView(win);
        // The window manager maps the frames of the desktop it shows after it says so: a
        // window of that desktop is announced once its state is read shown.
        if (!win.announced && inView(win)) {
            stateDirty.insert(id);
        }
    }
}

// Sets screenInfos, primaryOrigin and space together; the frame conversions combine the last two,
// so they must always describe the same layout.
void X11Desktop::Impl::readScreens() {
    // The background's picture is cut to the main screen.
    windowImages.forget(backgroundPixmap);
    std::vector<ScreenInfo> infos;
    QScreen* primary = QGuiApplication::primaryScreen();
    const bool qtOnX = qtDisplay && QGuiApplication::platformName() == QLatin1String("xcb");
    if (primary != nullptr && qtOnX) {
        QList<QScreen*> list = QGuiApplication::screens();
        // The primary screen is moved to the front because toScreen takes the height of the first
        // entry as its base for flipping. It therefore also gets the display id 1.
        list.removeAll(primary);
        list.prepend(primary);
        const QRect base = primary->geometry();
        uint32_t id = 1;
        for (QScreen* screen : list) {
            // Shifts all screens so that the primary starts at (0, 0). With the primary at (1920,
            // 0), a screen to its left at (0, 0) ends up at (-1920, 0).
            const QRect g = screen->geometry().translated(-base.topLeft());
            const QRect a = screen->availableGeometry().translated(-base.topLeft());
            infos.push_back({id++, CGRect(g.x(), g.y(), g.width(), g.height()),
                             CGRect(a.x(), a.y(), a.width(), a.height())});
        }
        primaryOrigin = CGPoint(base.x(), base.y());
        space = RootSpace::ofQtScreens();
    } else {
        // Qt draws elsewhere (offscreen): the X screen as one display.
        const CGRect bounds(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        // No reserved areas are known here, so the whole screen also serves as the available part.
        infos.push_back({1, bounds, bounds});
        primaryOrigin = CGPoint();
        space = RootSpace();
    }
    screenInfos = std::move(infos);
}

} // namespace platform::x11
