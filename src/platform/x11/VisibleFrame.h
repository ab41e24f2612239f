#pragma once

// What a framed window shows a person: its client and the parts of the frame the window manager
// names in _NET_FRAME_EXTENTS (title bar, borders). Some window managers (metacity, mutter) make
// the frame window larger by invisible borders that only catch the pointer for a resize; a hole
// cut for the frame's whole window would show what lies behind those. A window that draws its
// own title bar (Chromium, GTK programs) shows its client less the invisible shadow it names in
// _GTK_FRAME_EXTENTS.

#include <xcb/xcb.h>

#include <QRect>

#include <vector>

namespace platform::x11 {

// For each of `topLevels` (the root's children), where `places` (their windows' rectangles, in
// root coordinates) says they lie: what each shows, within its place; the place itself where it
// holds no client the window manager lists (a dock, a menu) or the server cannot tell.
std::vector<QRect> visiblePlacesOf(xcb_connection_t* connection, xcb_window_t root,
                                   const std::vector<xcb_window_t>& topLevels,
                                   const std::vector<QRect>& places);

} // namespace platform::x11
