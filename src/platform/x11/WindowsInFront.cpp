#include "platform/x11/WindowsInFront.h"

#include "platform/x11/ParkedWindow.h"
#include "platform/x11/XcbReply.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::x11 {

// Named, so that these helpers cannot meet their namesakes of other files of a unity build.
namespace infront {

constexpr const char* kWho = "X11 stacking";

struct Pending {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    std::optional<xcb_shape_query_extents_cookie_t> shape;
};

// A window that went meanwhile answers an error, which says only that it shows no more.
template <class ReplyFunction, class Cookie>
auto quietReply(xcb_connection_t* c, ReplyFunction replyFunction, Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    Reply<std::remove_pointer_t<decltype(replyFunction(c, cookie, nullptr))>> reply(
        replyFunction(c, cookie, &error));
    std::free(error);
    return reply;
}

} // namespace infront

ClientWindows ClientWindows::of(xcb_connection_t* connection) {
    if (connection == nullptr) {
        return {};
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return {setup->resource_id_base, setup->resource_id_mask};
}

bool holdsWindowOf(xcb_connection_t* c, xcb_window_t window, const ClientWindows& client) {
    using namespace infront;
    if (client.owns(window)) {
        return true;
    }
    std::vector<xcb_window_t> level{window};
    for (int depth = 0; depth < 2 && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(level.size());
        for (const xcb_window_t each : level) {
            cookies.push_back(xcb_query_tree(c, each));
        }
        std::vector<xcb_window_t> next;
        bool found = false;
        // Every reply is taken, so none is left on the connection.
        for (const xcb_query_tree_cookie_t cookie : cookies) {
            const auto tree = quietReply(c, xcb_query_tree_reply, cookie);
            if (!tree) {
                continue;
            }
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            const int count = xcb_query_tree_children_length(tree.get());
            for (int i = 0; i < count; ++i) {
                found = found || client.owns(children[i]);
                next.push_back(children[i]);
            }
        }
        if (found) {
            return true;
        }
        level = std::move(next);
    }
    return false;
}

std::optional<std::optional<xcb_window_t>> frontmostInFront(xcb_connection_t* c, xcb_window_t root,
                                                            xcb_window_t window, int x, int y,
                                                            const ClientWindows& skipped) {
    using namespace infront;
    const auto tree = takeReply(c, xcb_query_tree_reply, xcb_query_tree(c, root), kWho,
                                "listing the top-level windows", root);
    if (!tree) {
        return std::nullopt;
    }
    // Back to front.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const xcb_window_t* end = children + xcb_query_tree_children_length(tree.get());
    const xcb_window_t* own = std::find(children, end, window);
    if (own == end) {
        return std::nullopt;
    }
    // The window itself, then those in front of it, front first; the requests go at once.
    std::vector<xcb_window_t> windows{window};
    for (const xcb_window_t* child = end; child-- != own + 1;) {
        if (!skipped.owns(*child)) {
            windows.push_back(*child);
        }
    }
    // A window shaped to nothing (one of ours parked, and the frame holding it) shows nothing.
    const bool shapes = canPark(c);
    std::vector<Pending> pending;
    pending.reserve(windows.size());
    for (const xcb_window_t each : windows) {
        pending.push_back(
            {xcb_get_window_attributes(c, each), xcb_get_geometry(c, each),
             shapes ? std::optional(xcb_shape_query_extents(c, each)) : std::nullopt});
    }
    bool windowShows = false;
    std::optional<xcb_window_t> front;
    // Every reply is taken, also past the answer, so none is left on the connection.
    for (size_t i = 0; i < windows.size(); ++i) {
        const auto attributes =
            quietReply(c, xcb_get_window_attributes_reply, pending[i].attributes);
        const auto geometry = quietReply(c, xcb_get_geometry_reply, pending[i].geometry);
        const auto shape = pending[i].shape
                               ? quietReply(c, xcb_shape_query_extents_reply, *pending[i].shape)
                               : nullptr;
        const bool shapedToNothing = shape && isShapedToNothing(*shape);
        const bool shows = attributes && geometry &&
                           attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                           attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && !shapedToNothing;
        if (i == 0) {
            windowShows = shows;
            continue;
        }
        if (front || !shows) {
            continue;
        }
        // The border shows too.
        const int width = geometry->width + 2 * geometry->border_width;
        const int height = geometry->height + 2 * geometry->border_width;
        if (x >= geometry->x && x < geometry->x + width && y >= geometry->y &&
            y < geometry->y + height) {
            front = windows[i];
        }
    }
    if (!windowShows) {
        return std::nullopt;
    }
    return std::optional<std::optional<xcb_window_t>>(std::in_place, front);
}

} // namespace platform::x11
