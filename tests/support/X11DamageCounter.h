#pragma once

// How much the X server drew into one window, and how much of it the server asked to have drawn:
// a Damage object of its own that reports every drawing as it happens (raw rectangles), and the
// window's exposures (which the server sends every client that asks), over a connection of its
// own. A window the server fills by itself is drawn as much as it is exposed; one whose client
// sends its picture more often than asked is drawn more.

#include <cstdint>
#include <memory>
#include <string>

namespace quorvane::testing::x11 {

class X11DamageCounter {
public:
    // Watches `window` (it may be unmapped) on the test display (or `display`).
    explicit X11DamageCounter(uint32_t window, const std::string& display = {});
    ~X11DamageCounter();
    X11DamageCounter(const X11DamageCounter&) = delete;
    X11DamageCounter& operator=(const X11DamageCounter&) = delete;

    // Whether the server has the Damage extension and the watch is set.
    bool ok() const;
    // Takes in what the server drew so far (after a round trip, so every drawing it did before
    // this call is counted) and answers it in whole windows' worth of pixels: 1.0 is the
    // window's picture drawn once over, wherever it went.
    double windowsDrawn();
    // The same for the window's exposures: how much of it the server reported as needing to be
    // drawn.
    double windowsExposed();
    // Forgets what was counted.
    void reset();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorvane::testing::x11
