#pragma once

// The real pointer of the test display, moved the three ways a pointer moves, on a connection of
// its own: as a mouse moves it (relative motion), as a tablet, a virtual machine or a remote
// desktop does (XTest's absolute motion), and as `xdotool mousemove` does (a warp, which makes no
// raw input event at all). Its left button is pressed and released through XTest.
//
// Nothing here includes an X11 header.

#include <optional>
#include <utility>

struct xcb_connection_t;

namespace quorvane::testing::x11 {

class RealPointer {
public:
    enum class Motion { relative, absolute, warp };

    RealPointer();
    // A press left down by a failed test would stay down for the tests after it.
    ~RealPointer();
    RealPointer(const RealPointer&) = delete;
    RealPointer& operator=(const RealPointer&) = delete;

    static const char* name(Motion motion);

    // Brings the pointer to (x, y) of the root window; answers whether it got there.
    bool moveTo(Motion motion, int x, int y);
    void press();
    void release();
    std::optional<std::pair<int, int>> position();

private:
    bool reaches(int x, int y);
    bool moveByStepsTo(int x, int y);
    void button(unsigned char type);

    xcb_connection_t* connection_ = nullptr;
    unsigned int root_ = 0;
    bool pressed_ = false;
};

} // namespace quorvane::testing::x11
