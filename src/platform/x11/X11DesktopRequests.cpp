#include "platform/x11/X11DesktopImpl.h"

#include "platform/NumericConversion.h"

#include <xcb/xcb_icccm.h>

#include <poll.h>

#include <algorithm>
#include <cmath>

namespace platform::x11 {

using namespace desktop;

void X11Desktop::Impl::sendToRoot(xcb_window_t window, xcb_atom_t type,
                                  std::array<uint32_t, 5> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    for (size_t i = 0; i < 5; ++i) {
        message.data.data32[i] = data[i];
    }
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
}

bool X11Desktop::Impl::waitFor(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
    xcb_flush(connection);
    const auto deadline = Clock::now() + timeout;
    while (true) {
        pump();
        if (done() || !connected) {
            return done();
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
}

AXError X11Desktop::Impl::setFrame(xcb_window_t id, std::optional<CGPoint> origin,
                                   std::optional<CGSize> size) {
    auto it = windows.find(id);
    if (it == windows.end()) {
        return AXError::invalidUIElement;
    }
    const Win& win = it->second;
    const CGRect frame = frameOf(win);
    const CGPoint targetOrigin = origin.value_or(frame.origin);
    const CGSize targetSize = size.value_or(frame.size);
    if (targetOrigin == frame.origin && targetSize == frame.size) {
        return AXError::success;
    }
    const int32_t left = static_cast<int32_t>(win.extents[0]);
    const int32_t right = static_cast<int32_t>(win.extents[1]);
    const int32_t top = static_cast<int32_t>(win.extents[2]);
    const int32_t bottom = static_cast<int32_t>(win.extents[3]);
    // Absurd values saturate; X coordinates are 16-bit, sizes at least 1. The frame
    // extents are added in 64 bits, so a saturated value cannot overflow.
    auto fit = [](double value, int64_t extents, int64_t low) {
        return static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{saturatingInt32(value)} + extents, low, 32767));
    };
    const int32_t width = fit(targetSize.width, -int64_t{left} - right, 1);
    const int32_t height = fit(targetSize.height, -int64_t{top} - bottom, 1);
    // Position and size always go together, in one request: openbox moves a window whose size
    // alone changes by its own reading of the gravity, and a move answered before the resize
    // would show the window at its old size on its new place.
    const uint32_t flags = (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11);
    answered = false;
    awaited = id;
    if (windowManager) {
        // North-west gravity: x and y are where the frame's top-left corner goes, whatever
        // the client's own gravity and border width (which the window manager would otherwise
        // add to a static reference point: a window with a border landed that far off and
        // crept by as much at each read and write).
        const int32_t x = fit(targetOrigin.x + primaryOrigin.x, 0, -32768);
        const int32_t y = fit(targetOrigin.y + primaryOrigin.y, 0, -32768);
        sendToRoot(id, atoms[NET_MOVERESIZE_WINDOW],
                   {kNorthWestGravity | flags | (kSourcePager << 12), static_cast<uint32_t>(x),
                    static_cast<uint32_t>(y), static_cast<uint32_t>(width),
                    static_cast<uint32_t>(height)});
    } else {
        // A window's position is that of its border's outer corner; the model's frame is the
        // area inside the border.
        const int32_t border = static_cast<int32_t>(win.borderWidth);
        const int32_t x = fit(targetOrigin.x + primaryOrigin.x, -int64_t{border}, -32768);
        const int32_t y = fit(targetOrigin.y + primaryOrigin.y, -int64_t{border}, -32768);
        const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                   static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
        xcb_configure_window(connection, id,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
    }
    waitFor([this] { return answered; }, kAnswerTimeout);
    if (!windowManager && size) {
        // A client that refuses the size answers with a resize of its own.
        answered = false;
        waitFor([this] { return answered; }, kClientSettleTime);
    }
    awaited = XCB_NONE;
    // What the window really took, whatever the answer was.
    geometryDirty.insert(id);
    pump();
    return connected ? AXError::success : AXError::cannotComplete;
}

bool X11Desktop::Impl::setMinimized(xcb_window_t id, bool minimized) {
    auto it = windows.find(id);
    if (it == windows.end()) {
        return false;
    }
    if (it->second.minimized == minimized) {
        return true;
    }
    if (minimized) {
        if (!windowManager) {
            qInfo("X11 desktop: minimizing window 0x%x needs a window manager", id);
            return false;
        }
        sendToRoot(id, atoms[WM_CHANGE_STATE], {XCB_ICCCM_WM_STATE_ICONIC, 0, 0, 0, 0});
    } else if (windowManager) {
        sendToRoot(id, atoms[NET_ACTIVE_WINDOW], {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
    } else {
        xcb_map_window(connection, id);
    }
    waitFor(
        [&] {
            auto found = windows.find(id);
            return found == windows.end() || found->second.minimized == minimized;
        },
        kAnswerTimeout);
    return true;
}

void X11Desktop::Impl::raise(xcb_window_t id) {
    if (windowManager) {
        sendToRoot(id, atoms[NET_RESTACK_WINDOW],
                   {kSourcePager, XCB_NONE, XCB_STACK_MODE_ABOVE, 0, 0});
    } else {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
    xcb_flush(connection);
}

void X11Desktop::Impl::focus(xcb_window_t id) {
    if (windowManager) {
        sendToRoot(id, atoms[NET_ACTIVE_WINDOW], {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
    } else {
        raise(id);
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, id, XCB_CURRENT_TIME);
    }
    xcb_flush(connection);
}

} // namespace platform::x11
