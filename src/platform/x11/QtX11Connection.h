#pragma once

// Qt's own X connection, for requests about our own windows: they were created on it, so a
// request sent on it follows their creation in order. Nothing off X11.

#include <cstdint>

struct xcb_connection_t;

namespace platform::x11 {

// None unless Qt runs on X11.
xcb_connection_t* qtConnection();
// Whether Qt runs on X11 and its connection to the X server has broken.
bool qtConnectionLost();

} // namespace platform::x11
