#include "platform/x11/FrontmostForeignWindow.h"

#include "platform/x11/XcbReply.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform::x11 {

// Named, so that these helpers cannot meet their namesakes of other files of a unity build.
namespace frontmost {

constexpr const char* kWho = "X11 compositing";
// Top-levels read per round: ours (a dialog, the Explorer and its backdrop) usually stand in
// front, so the first foreign one is most often within the first few.
constexpr size_t kTopLevelsPerRound = 6;
constexpr uint32_t kTypeWords = 16;

// The most clients a window manager's list is read for.
constexpr uint32_t kClientListWords = 65536;

struct Atoms {
    xcb_atom_t pid = XCB_ATOM_NONE;
    xcb_atom_t type = XCB_ATOM_NONE;
    xcb_atom_t dock = XCB_ATOM_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
};

Atoms internAtoms(xcb_connection_t* c) {
    const char* names[] = {"_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK",
                           "_NET_CLIENT_LIST"};
    constexpr size_t kCount = std::size(names);
    xcb_intern_atom_cookie_t cookies[kCount];
    for (size_t i = 0; i < kCount; ++i) {
        cookies[i] = xcb_intern_atom(
            c, 0, static_cast<uint16_t>(std::char_traits<char>::length(names[i])), names[i]);
    }
    xcb_atom_t atoms[kCount];
    for (size_t i = 0; i < kCount; ++i) {
        const auto reply =
            takeReply(c, xcb_intern_atom_reply, cookies[i], kWho, "naming an atom", 0);
        atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    return {atoms[0], atoms[1], atoms[2], atoms[3]};
}

// The windows a window manager manages (_NET_CLIENT_LIST); none without one.
std::unordered_set<xcb_window_t> managedClients(xcb_connection_t* c, const Atoms& atoms,
                                                xcb_window_t root) {
    if (atoms.clientList == XCB_ATOM_NONE) {
        return {};
    }
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atoms.clientList, XCB_ATOM_WINDOW, 0, kClientListWords),
        &error));
    std::free(error);
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::unordered_set<xcb_window_t>(windows, windows + count);
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t* c, xcb_query_tree_cookie_t cookie,
                                     xcb_window_t window) {
    const auto tree =
        takeReply(c, xcb_query_tree_reply, cookie, kWho, "listing the child windows", window);
    if (!tree) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children,
                                     children + xcb_query_tree_children_length(tree.get()));
}

std::vector<uint32_t> wordsOf(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, &error));
    std::free(error); // a window that went meanwhile
    return propertyWords(reply.get());
}

// A client's process and window types, as its top-level shows them: on the top-level itself,
// or on the first window inside it (its frame's client) that has them.
struct Owner {
    std::vector<uint32_t> pid;
    std::vector<uint32_t> types;
};

// Reads the owners of `windows` in two rounds: the top-levels' own properties and children,
// then the children's properties where a top-level had none. Of a frame's children only its
// client is read, the one the window manager lists (a decorated frame holds dozens of windows
// besides); all of them where none is listed.
std::vector<Owner> ownersOf(xcb_connection_t* c, const Atoms& atoms,
                            const std::unordered_set<xcb_window_t>& clients,
                            const std::vector<xcb_window_t>& windows) {
    struct Pending {
        xcb_get_property_cookie_t pid;
        xcb_get_property_cookie_t types;
        xcb_query_tree_cookie_t tree;
    };
    std::vector<Pending> first;
    first.reserve(windows.size());
    for (xcb_window_t window : windows) {
        first.push_back({xcb_get_property(c, 0, window, atoms.pid, XCB_ATOM_CARDINAL, 0, 1),
                         xcb_get_property(c, 0, window, atoms.type, XCB_ATOM_ATOM, 0, kTypeWords),
                         xcb_query_tree(c, window)});
    }
    std::vector<Owner> owners(windows.size());
    std::vector<std::vector<xcb_window_t>> children(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        owners[i].pid = wordsOf(c, first[i].pid);
        owners[i].types = wordsOf(c, first[i].types);
        children[i] = childrenOf(c, first[i].tree, windows[i]);
    }

    struct Inner {
        std::vector<xcb_get_property_cookie_t> pid;
        std::vector<xcb_get_property_cookie_t> types;
    };
    std::vector<Inner> second(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        std::vector<xcb_window_t> listed;
        std::copy_if(children[i].begin(), children[i].end(), std::back_inserter(listed),
                     [&clients](xcb_window_t inner) { return clients.contains(inner); });
        for (xcb_window_t inner : listed.empty() ? children[i] : listed) {
            if (owners[i].pid.empty()) {
                second[i].pid.push_back(
                    xcb_get_property(c, 0, inner, atoms.pid, XCB_ATOM_CARDINAL, 0, 1));
            }
            if (owners[i].types.empty()) {
                second[i].types.push_back(
                    xcb_get_property(c, 0, inner, atoms.type, XCB_ATOM_ATOM, 0, kTypeWords));
            }
        }
    }
    // Every reply is taken, also past the first one found, so none is left on the connection.
    for (size_t i = 0; i < windows.size(); ++i) {
        for (const xcb_get_property_cookie_t cookie : second[i].pid) {
            std::vector<uint32_t> pid = wordsOf(c, cookie);
            if (owners[i].pid.empty()) {
                owners[i].pid = std::move(pid);
            }
        }
        for (const xcb_get_property_cookie_t cookie : second[i].types) {
            std::vector<uint32_t> types = wordsOf(c, cookie);
            if (owners[i].types.empty()) {
                owners[i].types = std::move(types);
            }
        }
    }
    return owners;
}

// Of `windows`, those mapped and stacked by a window manager, in their order.
std::vector<xcb_window_t> stackedOf(xcb_connection_t* c, const std::vector<xcb_window_t>& windows) {
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t window : windows) {
        cookies.push_back(xcb_get_window_attributes(c, window));
    }
    std::vector<xcb_window_t> stacked;
    for (size_t i = 0; i < windows.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, cookies[i], &error));
        std::free(error);
        if (attributes && !attributes->override_redirect &&
            attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            stacked.push_back(windows[i]);
        }
    }
    return stacked;
}

} // namespace frontmost

std::optional<xcb_window_t> frontmostForeignTopLevel(xcb_connection_t* c, xcb_window_t root,
                                                     xcb_window_t own) {
    using namespace frontmost;
    const Atoms atoms = internAtoms(c);
    const xcb_query_tree_cookie_t tree = xcb_query_tree(c, root);
    const std::unordered_set<xcb_window_t> clients = managedClients(c, atoms, root);
    // Front first; the top-levels behind the first foreign one are never read.
    std::vector<xcb_window_t> topLevels = childrenOf(c, tree, root);
    std::erase(topLevels, own);
    std::reverse(topLevels.begin(), topLevels.end());
    const auto ownPid = static_cast<uint32_t>(getpid());
    for (size_t start = 0; start < topLevels.size(); start += kTopLevelsPerRound) {
        const size_t end = std::min(topLevels.size(), start + kTopLevelsPerRound);
        const std::vector<xcb_window_t> round = stackedOf(
            c, std::vector<xcb_window_t>(topLevels.begin() + static_cast<std::ptrdiff_t>(start),
                                         topLevels.begin() + static_cast<std::ptrdiff_t>(end)));
        const std::vector<Owner> owners = ownersOf(c, atoms, clients, round);
        for (size_t i = 0; i < round.size(); ++i) {
            // A window whose owner cannot be told counts as another program's.
            if (!owners[i].pid.empty() && owners[i].pid.front() == ownPid) {
                continue;
            }
            // A dock (a panel, a tray host) stays in front of the layer: the window manager
            // keeps it in front of every normal window, ours too, so a layer in front of the
            // dock would also stand in front of our dialogs.
            const std::vector<uint32_t>& types = owners[i].types;
            if (std::find(types.begin(), types.end(), atoms.dock) != types.end()) {
                continue;
            }
            return round[i];
        }
    }
    return std::nullopt;
}

} // namespace platform::x11
