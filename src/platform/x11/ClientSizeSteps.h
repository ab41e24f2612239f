#pragma once

// The sizes WM_NORMAL_HINTS lets a client take: a window manager gives a window only a size of
// its steps (a terminal's character cells), between its smallest and its largest. A request for
// any other size is answered with the nearest step below, and one whose nearest step is the size
// the window already has changes nothing: some window managers (openbox) then send no answer at
// all, so whoever waits for one waits in vain.

#include <xcb/xcb_icccm.h>

#include <cstdint>

namespace platform::x11 {

struct ClientSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const ClientSize&) const = default;
};

struct ClientSizeSteps {
    ClientSize smallest{1, 1};
    ClientSize largest{32767, 32767};
    ClientSize base;
    ClientSize step{1, 1};

    // What a window manager that keeps the hints makes of a request for `wanted`.
    ClientSize kept(ClientSize wanted) const;
};

// Missing fields stand for each other as the window managers read them: no base size is the
// smallest size, no smallest size is the base size.
ClientSizeSteps clientSizeSteps(const xcb_size_hints_t& hints);

} // namespace platform::x11
