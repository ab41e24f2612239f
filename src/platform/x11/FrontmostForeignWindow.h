#pragma once

// Which top-level window stands in front of every other program's window: the one a window of
// ours that no window manager stacks goes just in front of.

#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace platform::x11 {

// The top-level window (a frame, with a window manager) in front of every other program's
// window; none when no other program shows one. Windows of this process are skipped, so ours
// that stand in front of the others stay there, and so are windows no window manager stacks
// (menus, tooltips), which stay in front, docks (panels, trays) and windows the person keeps
// above the others. `own` is the window being placed, skipped as well. A frame's client is found
// at any depth under it (kwin holds it in a wrapper inside the frame).
//
// It runs on every activation of the program, so it reads the tree a few top-levels at a time,
// from the front and only as far as the first foreign one, with each round of requests sent at
// once: one by one, a frame's owner took a round trip for the frame and one for each of its
// inner windows. Of a frame's inner windows only the client the window manager lists is read: a
// decorated frame holds dozens, and reading them all, with the attributes of every top-level,
// cost some eight hundred requests on each showing of the Explorer among a hundred windows.
std::optional<xcb_window_t> frontmostForeignTopLevel(xcb_connection_t* connection,
                                                     xcb_window_t root, xcb_window_t own);

// Of `topLevels` (mapped windows a window manager stacks), whether an overlay of ours may stand
// in front of each, by the same rule: another program's window, no dock, not kept above.
std::vector<bool> coverableByOverlay(xcb_connection_t* connection, xcb_window_t root,
                                     const std::vector<xcb_window_t>& topLevels);

// Of `topLevels`, whether each is a client the window manager lists or its frame, the client
// found a few levels under it. A frame may be override-redirect (icewm and fluxbox make them
// so); a window no window manager stacks (a menu, a tooltip, icewm's taskbar) holds none.
std::vector<bool> holdManagedClients(xcb_connection_t* connection, xcb_window_t root,
                                     const std::vector<xcb_window_t>& topLevels);

// Of `topLevels`, the client the window manager lists that each is or holds (found as
// holdManagedClients finds it); none where there is none.
std::vector<xcb_window_t> managedClientsIn(xcb_connection_t* connection, xcb_window_t root,
                                           const std::vector<xcb_window_t>& topLevels);

} // namespace platform::x11
