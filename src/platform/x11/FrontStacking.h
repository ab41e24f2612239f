#pragma once

// Whether windows of ours already stand where a raise of each, one after the other, would put
// them: their frames the frontmost windows the window manager stacks, in that order. A raise
// the window manager carries out restacks the frame even when nothing moves for the eye, and
// the compositor then draws the whole screen again through every window under it.

#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace platform::x11 {

// The root window's child holding `window` (its window manager's frame, or itself); none when
// it is not on the screen.
std::optional<xcb_window_t> topLevelOf(xcb_connection_t* connection, xcb_window_t root,
                                       xcb_window_t window);

// `clients` back to front. False when the first of them is not shown yet or the server cannot
// tell: raising is then the safe answer. Those after the first that are not shown yet are left
// out: the window manager puts them in front when it shows them.
bool standInFrontInOrder(xcb_connection_t* connection, xcb_window_t root,
                         const std::vector<xcb_window_t>& clients);

} // namespace platform::x11
