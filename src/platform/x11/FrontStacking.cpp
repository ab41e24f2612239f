#include "platform/x11/FrontStacking.h"

#include "platform/x11/FrontmostForeignWindow.h"
#include "platform/x11/XcbReply.h"

#include <algorithm>
#include <cstdlib>

namespace platform::x11 {

namespace {

// Top-levels read per round trip: besides our windows, the front holds few others (overlays,
// menus, a panel kept above, the window manager's own windows while they are hidden).
constexpr int kFrontWindowsPerRound = 16;

} // namespace

std::optional<xcb_window_t> topLevelOf(xcb_connection_t* connection, xcb_window_t root,
                                       xcb_window_t window) {
    // A client lies a few windows deep in its frame: one round trip per level.
    for (int depth = 0; depth < 8 && window != XCB_WINDOW_NONE; ++depth) {
        if (window == root) {
            return std::nullopt;
        }
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &error));
        std::free(error); // a window that went meanwhile
        if (!tree) {
            return std::nullopt;
        }
        if (tree->parent == root) {
            return window;
        }
        window = tree->parent;
    }
    return std::nullopt;
}

bool standInFrontInOrder(xcb_connection_t* connection, xcb_window_t root,
                         const std::vector<xcb_window_t>& clients) {
    if (clients.empty()) {
        return true;
    }
    std::vector<xcb_window_t> frames;
    for (const xcb_window_t client : clients) {
        const std::optional<xcb_window_t> frame = topLevelOf(connection, root, client);
        if (!frame) {
            return false;
        }
        frames.push_back(*frame);
    }
    xcb_generic_error_t* error = nullptr;
    // A window of ours in front of the first that is still on its way to the screen (its map
    // not yet carried out by the window manager) is put in front when it gets there: only those
    // shown are asked about. The first must be shown, or there is nothing to stand in front.
    std::vector<xcb_get_window_attributes_cookie_t> frameCookies;
    for (const xcb_window_t frame : frames) {
        frameCookies.push_back(xcb_get_window_attributes(connection, frame));
    }
    // Asked with them: one round trip for both.
    const xcb_query_tree_cookie_t treeCookie = xcb_query_tree(connection, root);
    std::vector<xcb_window_t> shown;
    bool firstShown = true;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, frameCookies[i], &error));
        std::free(error); // a window that went meanwhile
        error = nullptr;
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            shown.push_back(frames[i]);
        } else if (i == 0) {
            firstShown = false; // the other replies are still taken
        }
    }
    if (!firstShown) {
        xcb_discard_reply(connection, treeCookie.sequence);
        return false;
    }
    frames = std::move(shown);
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, treeCookie, &error));
    std::free(error);
    if (!tree) {
        return false;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Ours, front first, are the windows the window manager stacks in front of all others.
    // An override-redirect window is a menu or the like, which stays in front whatever is
    // raised, unless it frames a client (icewm and fluxbox make every frame so): only those in
    // front of ours are looked into, and they are few. Ours stand in front when they are in
    // place, so the windows are read a round at a time from the front, not all of them (a
    // hundred other programs' windows behind ours).
    auto expected = frames.rbegin();
    std::vector<xcb_window_t> unmanagedInFront;
    bool inOrder = true;
    for (int top = count - 1; top >= 0 && inOrder && expected != frames.rend();
         top -= kFrontWindowsPerRound) {
        const int end = std::max(top - kFrontWindowsPerRound, -1);
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        for (int i = top; i > end; --i) {
            cookies.push_back(xcb_get_window_attributes(connection, children[i]));
        }
        // Every reply is taken, also past the answer, so none is left on the connection.
        for (int i = top, k = 0; i > end; --i, ++k) {
            const Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(connection, cookies[static_cast<size_t>(k)],
                                                &error));
            std::free(error); // a window that went meanwhile
            error = nullptr;
            if (!inOrder || expected == frames.rend() || !attributes ||
                attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
                continue;
            }
            if (children[i] == *expected) {
                ++expected;
            } else if (attributes->override_redirect != 0 &&
                       std::find(frames.begin(), frames.end(), children[i]) == frames.end()) {
                unmanagedInFront.push_back(children[i]);
            } else {
                inOrder = false; // another window stacked in front, or ours out of order
            }
        }
    }
    if (!inOrder || expected != frames.rend()) {
        return false;
    }
    const std::vector<bool> frame = holdManagedClients(connection, root, unmanagedInFront);
    return std::none_of(frame.begin(), frame.end(), [](bool holds) { return holds; });
}

} // namespace platform::x11
