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

// How deep a frame's client may lie: kwin puts a wrapper between its frame and the client.
constexpr int kClientDepth = 3;

struct Atoms {
    xcb_atom_t pid = XCB_ATOM_NONE;
    xcb_atom_t type = XCB_ATOM_NONE;
    xcb_atom_t dock = XCB_ATOM_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t above = XCB_ATOM_NONE;
};

Atoms internAtoms(xcb_connection_t* c) {
    const char* names[] = {"_NET_WM_PID",      "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK",
                           "_NET_CLIENT_LIST", "_NET_WM_STATE",       "_NET_WM_STATE_ABOVE"};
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
    return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5]};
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

// A client's process, window types and states, as its top-level shows them: on the top-level
// itself, or on the first window inside it (its frame's client) that has them.
struct Owner {
    std::vector<uint32_t> pid;
    std::vector<uint32_t> types;
    std::vector<uint32_t> states;
    // Whether the top-level is a client the window manager lists or holds one.
    bool holdsClient = false;
};

// The clients the window manager lists inside each top-level searched, found down to
// kClientDepth levels (a round of requests per level, only for the top-levels still searched);
// none where none is listed.
std::vector<std::vector<xcb_window_t>>
innerWindowsOf(xcb_connection_t* c, const std::unordered_set<xcb_window_t>& clients,
               const std::vector<std::vector<xcb_window_t>>& children,
               const std::vector<bool>& searched) {
    const size_t count = children.size();
    std::vector<std::vector<xcb_window_t>> inner(count);
    std::vector<std::vector<xcb_window_t>> level = children;
    std::vector<bool> open = searched;
    for (int depth = 0; depth < kClientDepth; ++depth) {
        std::vector<std::vector<xcb_query_tree_cookie_t>> trees(count);
        for (size_t i = 0; i < count; ++i) {
            if (!open[i]) {
                continue;
            }
            std::copy_if(level[i].begin(), level[i].end(), std::back_inserter(inner[i]),
                         [&clients](xcb_window_t window) { return clients.contains(window); });
            open[i] = inner[i].empty() && depth + 1 < kClientDepth;
            if (open[i]) {
                for (xcb_window_t window : level[i]) {
                    trees[i].push_back(xcb_query_tree(c, window));
                }
            }
        }
        for (size_t i = 0; i < count; ++i) {
            std::vector<xcb_window_t> next;
            for (size_t k = 0; k < trees[i].size(); ++k) {
                const std::vector<xcb_window_t> below = childrenOf(c, trees[i][k], level[i][k]);
                next.insert(next.end(), below.begin(), below.end());
            }
            level[i] = std::move(next);
        }
    }
    return inner;
}

// Reads the owners of `windows`: the top-levels' own properties and children, then the
// properties of the client inside where a top-level has no process of its own. Of a frame's
// inner windows only its client is read, the one the window manager lists (a decorated frame
// holds dozens of windows besides); all of its children where none is listed.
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
    std::vector<bool> searched(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        owners[i].pid = wordsOf(c, first[i].pid);
        owners[i].types = wordsOf(c, first[i].types);
        children[i] = childrenOf(c, first[i].tree, windows[i]);
        // A window with a process of its own is a client itself, not a frame.
        searched[i] = owners[i].pid.empty();
    }
    std::vector<std::vector<xcb_window_t>> inner = innerWindowsOf(c, clients, children, searched);
    // The states are the client's: a frame has none, so a top-level's own are read only where
    // it is the client itself.
    std::vector<xcb_get_property_cookie_t> ownStates(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        owners[i].holdsClient = clients.contains(windows[i]) || !inner[i].empty();
        if (!searched[i]) {
            ownStates[i] =
                xcb_get_property(c, 0, windows[i], atoms.state, XCB_ATOM_ATOM, 0, kTypeWords);
        } else if (inner[i].empty()) {
            inner[i] = children[i];
        }
    }

    struct Inner {
        std::vector<xcb_get_property_cookie_t> pid;
        std::vector<xcb_get_property_cookie_t> types;
        std::vector<xcb_get_property_cookie_t> states;
    };
    std::vector<Inner> second(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        for (xcb_window_t window : inner[i]) {
            second[i].pid.push_back(
                xcb_get_property(c, 0, window, atoms.pid, XCB_ATOM_CARDINAL, 0, 1));
            if (owners[i].types.empty()) {
                second[i].types.push_back(
                    xcb_get_property(c, 0, window, atoms.type, XCB_ATOM_ATOM, 0, kTypeWords));
            }
            if (owners[i].states.empty()) {
                second[i].states.push_back(
                    xcb_get_property(c, 0, window, atoms.state, XCB_ATOM_ATOM, 0, kTypeWords));
            }
        }
    }
    // Every reply is taken, also past the first one found, so none is left on the connection.
    const auto firstFound = [c](const std::vector<xcb_get_property_cookie_t>& cookies,
                                std::vector<uint32_t>& into) {
        for (const xcb_get_property_cookie_t cookie : cookies) {
            std::vector<uint32_t> words = wordsOf(c, cookie);
            if (into.empty()) {
                into = std::move(words);
            }
        }
    };
    for (size_t i = 0; i < windows.size(); ++i) {
        if (!searched[i]) {
            owners[i].states = wordsOf(c, ownStates[i]);
        }
        firstFound(second[i].pid, owners[i].pid);
        firstFound(second[i].types, owners[i].types);
        firstFound(second[i].states, owners[i].states);
    }
    return owners;
}

bool contains(const std::vector<uint32_t>& words, xcb_atom_t atom) {
    return std::find(words.begin(), words.end(), atom) != words.end();
}

// Whether an overlay of ours may stand in front of the window of this owner. A window whose
// owner cannot be told counts as another program's.
bool isCoverable(const Owner& owner, const Atoms& atoms, uint32_t ownPid) {
    if (!owner.pid.empty() && owner.pid.front() == ownPid) {
        return false;
    }
    // A dock (a panel, a tray host) stays in front of the layer: the window manager keeps it in
    // front of every normal window, ours too, so a layer in front of the dock would also stand in
    // front of our dialogs. A window the person keeps above the others stays above it too.
    return !contains(owner.types, atoms.dock) && !contains(owner.states, atoms.above);
}

// Of `windows`, those mapped, in their order, and whether each is one the window manager leaves
// alone (override-redirect): a menu or tooltip, or the frame of a window manager that makes its
// frames so (icewm).
struct Mapped {
    std::vector<xcb_window_t> windows;
    std::vector<bool> overrideRedirect;
};
Mapped mappedOf(xcb_connection_t* c, const std::vector<xcb_window_t>& windows) {
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t window : windows) {
        cookies.push_back(xcb_get_window_attributes(c, window));
    }
    Mapped mapped;
    for (size_t i = 0; i < windows.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, cookies[i], &error));
        std::free(error);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            mapped.windows.push_back(windows[i]);
            mapped.overrideRedirect.push_back(attributes->override_redirect != 0);
        }
    }
    return mapped;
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
        const Mapped round = mappedOf(
            c, std::vector<xcb_window_t>(topLevels.begin() + static_cast<std::ptrdiff_t>(start),
                                         topLevels.begin() + static_cast<std::ptrdiff_t>(end)));
        const std::vector<Owner> owners = ownersOf(c, atoms, clients, round.windows);
        for (size_t i = 0; i < round.windows.size(); ++i) {
            // A window no window manager stacks stays in front, unless it frames a client.
            if (round.overrideRedirect[i] && !owners[i].holdsClient) {
                continue;
            }
            if (isCoverable(owners[i], atoms, ownPid)) {
                return round.windows[i];
            }
        }
    }
    return std::nullopt;
}

std::vector<bool> coverableByOverlay(xcb_connection_t* c, xcb_window_t root,
                                     const std::vector<xcb_window_t>& topLevels) {
    using namespace frontmost;
    const Atoms atoms = internAtoms(c);
    const std::unordered_set<xcb_window_t> clients = managedClients(c, atoms, root);
    const std::vector<Owner> owners = ownersOf(c, atoms, clients, topLevels);
    const auto ownPid = static_cast<uint32_t>(getpid());
    std::vector<bool> coverable(topLevels.size());
    for (size_t i = 0; i < owners.size(); ++i) {
        coverable[i] = isCoverable(owners[i], atoms, ownPid);
    }
    return coverable;
}

std::vector<xcb_window_t> managedClientsIn(xcb_connection_t* c, xcb_window_t root,
                                           const std::vector<xcb_window_t>& topLevels) {
    using namespace frontmost;
    if (topLevels.empty()) {
        return {};
    }
    Atoms atoms;
    atoms.clientList = internAtom(c, "_NET_CLIENT_LIST");
    std::vector<xcb_query_tree_cookie_t> trees;
    trees.reserve(topLevels.size());
    for (const xcb_window_t window : topLevels) {
        trees.push_back(xcb_query_tree(c, window));
    }
    const std::unordered_set<xcb_window_t> clients = managedClients(c, atoms, root);
    std::vector<std::vector<xcb_window_t>> children;
    children.reserve(topLevels.size());
    for (size_t i = 0; i < topLevels.size(); ++i) {
        children.push_back(childrenOf(c, trees[i], topLevels[i]));
    }
    const std::vector<std::vector<xcb_window_t>> inner =
        innerWindowsOf(c, clients, children, std::vector<bool>(topLevels.size(), true));
    std::vector<xcb_window_t> found(topLevels.size(), XCB_WINDOW_NONE);
    for (size_t i = 0; i < topLevels.size(); ++i) {
        if (clients.contains(topLevels[i])) {
            found[i] = topLevels[i];
        } else if (!inner[i].empty()) {
            found[i] = inner[i].front();
        }
    }
    return found;
}

std::vector<bool> holdManagedClients(xcb_connection_t* c, xcb_window_t root,
                                     const std::vector<xcb_window_t>& topLevels) {
    const std::vector<xcb_window_t> clients = managedClientsIn(c, root, topLevels);
    std::vector<bool> holds(clients.size());
    for (size_t i = 0; i < clients.size(); ++i) {
        holds[i] = clients[i] != XCB_WINDOW_NONE;
    }
    return holds;
}

} // namespace platform::x11
