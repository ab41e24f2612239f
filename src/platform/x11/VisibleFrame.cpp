#include "platform/x11/VisibleFrame.h"

#include "platform/x11/FrontmostForeignWindow.h"
#include "platform/x11/XcbReply.h"

#include <cstdlib>

namespace platform::x11 {

std::vector<QRect> visiblePlacesOf(xcb_connection_t* c, xcb_window_t root,
                                   const std::vector<xcb_window_t>& topLevels,
                                   const std::vector<QRect>& places) {
    std::vector<QRect> visible = places;
    if (topLevels.empty()) {
        return visible;
    }
    const std::vector<xcb_window_t> clients = managedClientsIn(c, root, topLevels);
    const xcb_atom_t frameAtom = internAtom(c, "_NET_FRAME_EXTENTS");
    const xcb_atom_t shadowAtom = internAtom(c, "_GTK_FRAME_EXTENTS");
    struct Pending {
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t frame;
        xcb_get_property_cookie_t shadow;
    };
    std::vector<Pending> pending(clients.size());
    for (size_t i = 0; i < clients.size(); ++i) {
        if (clients[i] != XCB_WINDOW_NONE) {
            pending[i] = {xcb_get_geometry(c, clients[i]),
                          xcb_translate_coordinates(c, clients[i], root, 0, 0),
                          xcb_get_property(c, 0, clients[i], frameAtom, XCB_ATOM_CARDINAL, 0, 4),
                          xcb_get_property(c, 0, clients[i], shadowAtom, XCB_ATOM_CARDINAL, 0, 4)};
        }
    }
    // Left, right, top, bottom; none where the window does not name them (or names fewer).
    const auto extentsOf = [&](xcb_get_property_cookie_t cookie) {
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, &error));
        std::free(error);
        std::vector<uint32_t> words = propertyWords(reply.get());
        return words.size() < 4 ? std::vector<uint32_t>{} : words;
    };
    for (size_t i = 0; i < clients.size() && i < visible.size(); ++i) {
        if (clients[i] == XCB_WINDOW_NONE) {
            continue;
        }
        // Every reply is taken, also those of a window that went meanwhile.
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, pending[i].geometry, &error));
        std::free(error);
        error = nullptr;
        const Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, pending[i].origin, &error));
        std::free(error);
        const std::vector<uint32_t> frame = extentsOf(pending[i].frame);
        const std::vector<uint32_t> shadow = extentsOf(pending[i].shadow);
        if (!geometry || !origin) {
            continue;
        }
        // A window without either shows its whole frame.
        if (frame.empty() && shadow.empty()) {
            continue;
        }
        // The frame's visible parts around the client, less the shadow a window that draws its
        // own title bar keeps around its body (Chromium): the shadow is transparent, and a hole
        // cut for it would show what lies behind it, undimmed, over the panel's outline.
        const auto side = [&](size_t index) {
            return (frame.empty() ? 0 : static_cast<int>(frame[index])) -
                   (shadow.empty() ? 0 : static_cast<int>(shadow[index]));
        };
        const QRect shown(origin->dst_x - side(0), origin->dst_y - side(2),
                          geometry->width + side(0) + side(1),
                          geometry->height + side(2) + side(3));
        const QRect within = shown & places[i];
        if (!within.isEmpty()) {
            visible[i] = within;
        }
    }
    return visible;
}

} // namespace platform::x11
