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
    const xcb_atom_t extentsAtom = internAtom(c, "_NET_FRAME_EXTENTS");
    struct Pending {
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t extents;
    };
    std::vector<Pending> pending(clients.size());
    for (size_t i = 0; i < clients.size(); ++i) {
        if (clients[i] != XCB_WINDOW_NONE) {
            pending[i] = {xcb_get_geometry(c, clients[i]),
                          xcb_translate_coordinates(c, clients[i], root, 0, 0),
                          xcb_get_property(c, 0, clients[i], extentsAtom, XCB_ATOM_CARDINAL, 0, 4)};
        }
    }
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
        error = nullptr;
        const Reply<xcb_get_property_reply_t> extentsReply(
            xcb_get_property_reply(c, pending[i].extents, &error));
        std::free(error);
        if (!geometry || !origin) {
            continue;
        }
        const std::vector<uint32_t> extents = propertyWords(extentsReply.get());
        // Left, right, top, bottom; a window without them shows its whole frame.
        if (extents.size() < 4) {
            continue;
        }
        const QRect shown(origin->dst_x - static_cast<int>(extents[0]),
                          origin->dst_y - static_cast<int>(extents[2]),
                          geometry->width + static_cast<int>(extents[0] + extents[1]),
                          geometry->height + static_cast<int>(extents[2] + extents[3]));
        const QRect within = shown & places[i];
        if (!within.isEmpty()) {
            visible[i] = within;
        }
    }
    return visible;
}

} // namespace platform::x11
