#pragma once

// A window of ours kept mapped but shown nowhere: its bounding shape is made empty, which the
// window manager copies to its frame, so neither shows a pixel or takes a press, while the
// frame, the compositor's buffers and the server's stay as they were for the next showing.
// Mapping a full-screen translucent window anew makes the window manager build a frame and
// the X server and the compositor allocate and fill screen-sized buffers each time.

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace platform::x11 {

// Whether the X server can shape windows (the SHAPE extension).
bool canPark(xcb_connection_t* connection);
void parkWindow(xcb_connection_t* connection, xcb_window_t window);
void unparkWindow(xcb_connection_t* connection, xcb_window_t window);
// Whether a window's bounding shape leaves nothing of it: a parked window, or a frame of the
// window manager that copied its shape.
bool isShapedToNothing(const xcb_shape_query_extents_reply_t& extents);

} // namespace platform::x11
