#include "platform/x11/ParkedWindow.h"

namespace platform::x11 {

bool canPark(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
    return shape != nullptr && shape->present != 0;
}

void parkWindow(xcb_connection_t* connection, xcb_window_t window) {
    // No rectangles: nothing of the window is left.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                         XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 0, nullptr);
    xcb_flush(connection);
}

void unparkWindow(xcb_connection_t* connection, xcb_window_t window) {
    // No mask: the window's whole rectangle again.
    xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
    xcb_flush(connection);
}

bool isShapedToNothing(const xcb_shape_query_extents_reply_t& extents) {
    return extents.bounding_shaped != 0 && (extents.bounding_shape_extents_width == 0 ||
                                            extents.bounding_shape_extents_height == 0);
}

} // namespace platform::x11
