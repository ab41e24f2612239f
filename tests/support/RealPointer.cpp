#include "support/RealPointer.h"

#include "support/X11TestSupport.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>

namespace quorvane::testing::x11 {

RealPointer::RealPointer() {
    connection_ = xcb_connect(nullptr, nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

RealPointer::~RealPointer() {
    if (pressed_) {
        release();
    }
    // A round trip before the connection closes: the X server drops the requests it had not
    // read from a client that is gone, and a release lost so would leave the button down.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    xcb_disconnect(connection_);
}

const char* RealPointer::name(Motion motion) {
    switch (motion) {
    case Motion::relative:
        return "relative motion";
    case Motion::absolute:
        return "XTest's absolute motion";
    case Motion::warp:
        return "xdotool mousemove";
    }
    return "";
}

bool RealPointer::moveTo(Motion motion, int x, int y) {
    switch (motion) {
    case Motion::absolute:
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(x),
                            int16_t(y), 0);
        return reaches(x, y);
    case Motion::warp:
        return runCommand("xdotool", {"mousemove", QString::number(x), QString::number(y)})
                       .exitCode == 0 &&
               reaches(x, y);
    case Motion::relative:
        return moveByStepsTo(x, y);
    }
    return false;
}

void RealPointer::press() {
    button(XCB_BUTTON_PRESS);
}

void RealPointer::release() {
    button(XCB_BUTTON_RELEASE);
}

std::optional<std::pair<int, int>> RealPointer::position() {
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
    if (!reply) {
        return std::nullopt;
    }
    const std::pair<int, int> at{reply->root_x, reply->root_y};
    std::free(reply);
    return at;
}

bool RealPointer::reaches(int x, int y) {
    return waitUntil([&] { return position() == std::pair<int, int>{x, y}; }, 5s);
}

// Relative steps, as a mouse sends them. The server accelerates larger ones, so the way is
// halved while it is long and walked in small steps at the end. Each step is waited for: while
// a press waits for the program that grabbed it, the server holds the pointer where it is.
bool RealPointer::moveByStepsTo(int x, int y) {
    for (int step = 0; step < 400; ++step) {
        const auto at = position();
        if (!at) {
            return false;
        }
        if (*at == std::pair<int, int>{x, y}) {
            return true;
        }
        const auto towards = [](int distance) {
            return std::abs(distance) > 8 ? distance / 2 : std::clamp(distance, -3, 3);
        };
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_NONE,
                            int16_t(towards(x - at->first)), int16_t(towards(y - at->second)), 0);
        xcb_flush(connection_);
        waitUntil([&] { return position() != at; }, 2s);
    }
    return false;
}

void RealPointer::button(unsigned char type) {
    xcb_test_fake_input(connection_, type, XCB_BUTTON_INDEX_1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection_);
    pressed_ = type == XCB_BUTTON_PRESS;
}

} // namespace quorvane::testing::x11
