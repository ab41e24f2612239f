#include "platform/x11/FrontmostForeignWindow.h"

#include "platform/x11/XcbReply.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform::x11 {

// Named, so that these helpers cannot meet their namesakes of other files of a unity build.
namespace frontmost {

constexpr const char* kWho = "X11 compositing";
// Top-levels read per round: ours (a dialog, the Explorer and its backdrop) usually stand in
// front, so the first foreign one is most often within the first few.
constexpr size_t kTopLevelsPerRound = 6;
constexpr uint32_t kTypeWords = 16;

struct Atoms {
    xcb_atom_t pid = XCB_ATOM_NONE;
    xcb_atom_t type = XCB_ATOM_NONE;
    xcb_atom_t dock = XCB_ATOM_NONE;
};

Atoms internAtoms(xcb_connection_t* c) {
    const char* names[] = {"_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK"};
    xcb_intern_atom_cookie_t cookies[3];
    for (size_t i = 0; i < 3; ++i) {
        cookies[i] = xcb_intern_atom(
            c, 0, static_cast<uint16_t>(std::char_traits<char>::length(names[i])), names[i]);
    }
    xcb_atom_t atoms[3];
    for (size_t i = 0; i < 3; ++i) {
        const auto reply =
            takeReply(c, xcb_intern_atom_reply, cookies[i], kWho, "naming an atom", 0);
        atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    return {atoms[0], atoms[1], atoms[2]};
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
// then the children's properties where a top-level had none.
std::vector<Owner> ownersOf(xcb_connection_t* c, const Atoms& atoms,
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
        for (xcb_window_t inner : children[i]) {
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

// The root's children that are mapped and stacked by a window manager, front first.
std::vector<xcb_window_t> stackedTopLevels(xcb_connection_t* c, xcb_window_t root,
                                           xcb_window_t own) {
    const std::vector<xcb_window_t> topLevels = childrenOf(c, xcb_query_tree(c, root), root);
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(topLevels.size());
    for (xcb_window_t window : topLevels) {
        cookies.push_back(xcb_get_window_attributes(c, window));
    }
    std::vector<xcb_window_t> stacked;
    for (size_t i = 0; i < topLevels.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, cookies[i], &error));
        std::free(error);
        if (attributes && topLevels[i] != own && !attributes->override_redirect &&
            attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            stacked.push_back(topLevels[i]);
        }
    }
    std::reverse(stacked.begin(), stacked.end());
    return stacked;
}

} // namespace frontmost

std::optional<xcb_window_t> frontmostForeignTopLevel(xcb_connection_t* c, xcb_window_t root,
                                                     xcb_window_t own) {
    using namespace frontmost;
    const Atoms atoms = internAtoms(c);
    const std::vector<xcb_window_t> stacked = stackedTopLevels(c, root, own);
    const auto ownPid = static_cast<uint32_t>(getpid());
    for (size_t start = 0; start < stacked.size(); start += kTopLevelsPerRound) {
        const std::vector<xcb_window_t> round(
            stacked.begin() + static_cast<std::ptrdiff_t>(start),
            stacked.begin() +
                static_cast<std::ptrdiff_t>(std::min(stacked.size(), start + kTopLevelsPerRound)));
        const std::vector<Owner> owners = ownersOf(c, atoms, round);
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
