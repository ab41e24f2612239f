#pragma once

// What happened to the root window's children (made, shown, hidden, moved or restacked, taken
// into a frame, gone) from the moment a RootEventLog is made, read on a connection of its own.
// For a failure's message: a compositor paints a window from what it heard of it, and a window
// the screen does not show is explained by its history.

#include <QImage>
#include <QPoint>

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace quorvane::testing::x11 {

class X11Probe;

class RootEventLog {
public:
    // On `display`, the test's own where none is given.
    explicit RootEventLog(const std::string& display = {});
    ~RootEventLog();
    RootEventLog(const RootEventLog&) = delete;
    RootEventLog& operator=(const RootEventLog&) = delete;

    // The events of `windows` and of the frames a window manager took them into, a line each
    // in the order they came.
    std::string describe(const std::vector<uint32_t>& windows);
    // How often the server moved, resized or restacked `window`, a child of the root window.
    int configures(uint32_t window);
    // How often a client asked the window manager for `type` (_NET_RESTACK_WINDOW,
    // _NET_ACTIVE_WINDOW, ...) about `window`: the messages that go to the root window.
    int requests(uint32_t window, const std::string& type);

private:
    struct Event {
        uint8_t type = 0;
        uint32_t window = 0;
        // A configure's sibling below, a reparent's new parent, a message's type.
        uint32_t other = 0;
        int16_t x = 0;
        int16_t y = 0;
        uint16_t width = 0;
        uint16_t height = 0;
    };
    void takeIn();

    xcb_connection_t* connection_ = nullptr;
    std::vector<Event> events_;
};

// For a failure's message where `screen` did not show windows as expected: at each point, the
// screen's pixel, the window's own and the layer's own (with its alpha); then the history of the
// windows and the layer. A window that holds its colour where the screen does not show it was
// covered, or left out by the compositor.
std::string describeScreenAgainstWindows(X11Probe& probe, const QImage& screen,
                                         const std::vector<std::pair<uint32_t, QPoint>>& points,
                                         uint32_t layer, RootEventLog& log);

} // namespace quorvane::testing::x11
