#pragma once

// What stands in front of one of our unframed windows (the desktop layer) at a point of the
// screen, as the X server stacks the root window's children: whatever a person sees there
// instead of what that window draws.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace platform::x11 {

// The windows one X connection made: their ids share its resource-id base.
struct ClientWindows {
    uint32_t base = 0;
    uint32_t mask = 0;

    bool owns(xcb_window_t window) const { return mask != 0 && (window & ~mask) == base; }
    // The windows made on `connection`; none without one.
    static ClientWindows of(xcb_connection_t* connection);
};

// The front-most window that shows at (x, y) of the root window in front of `window` (one of
// the root window's children): a frame of the window manager, or a window nothing frames (a
// menu, a tooltip, another layer). Those of `skipped` and input-only windows (which show
// nothing) are left out. The inner none: nothing stands in front of `window` there. None at all
// when `window` does not show, so nothing can be said about it.
std::optional<std::optional<xcb_window_t>> frontmostInFront(xcb_connection_t* connection,
                                                            xcb_window_t root, xcb_window_t window,
                                                            int x, int y,
                                                            const ClientWindows& skipped = {});

// Whether `window` is one of `client`'s or holds one of them (a frame of the window manager around
// it), looked for two levels down.
bool holdsWindowOf(xcb_connection_t* connection, xcb_window_t window, const ClientWindows& client);

} // namespace platform::x11
