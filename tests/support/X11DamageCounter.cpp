#include "support/X11DamageCounter.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace quorvane::testing::x11 {

struct X11DamageCounter::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_damage_damage_t damage = 0;
    uint8_t firstEvent = 0;
    bool watching = false;
    double pixels = 0;
    double exposedPixels = 0;
    double windowPixels = 0;

    // Takes in what the server sent until now.
    void takeEvents() {
        // The reply comes after every event the server sent before it.
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == firstEvent + XCB_DAMAGE_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
                if (notify->damage == damage) {
                    pixels += double(notify->area.width) * notify->area.height;
                    windowPixels = double(notify->geometry.width) * notify->geometry.height;
                }
            } else if (type == XCB_EXPOSE) {
                const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
                if (expose->window == window) {
                    exposedPixels += double(expose->width) * expose->height;
                }
            }
            free(event);
        }
    }
};

X11DamageCounter::X11DamageCounter(uint32_t window, const std::string& display)
    : impl_(std::make_unique<Impl>()) {
    impl_->connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    impl_->window = window;
    xcb_connection_t* c = impl_->connection;
    if (xcb_connection_has_error(c) != 0) {
        return;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_damage_id);
    if (extension == nullptr || extension->present == 0) {
        return;
    }
    impl_->firstEvent = extension->first_event;
    free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    impl_->damage = xcb_generate_id(c);
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_damage_create_checked(c, impl_->damage, window,
                                                       XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES));
    impl_->watching = error == nullptr;
    free(error);
    // Beside the window's own client: each client selects its own events on a window.
    const uint32_t exposures = XCB_EVENT_MASK_EXPOSURE;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &exposures);
    xcb_flush(c);
}

X11DamageCounter::~X11DamageCounter() {
    if (impl_->watching) {
        xcb_damage_destroy(impl_->connection, impl_->damage);
    }
    xcb_disconnect(impl_->connection);
}

bool X11DamageCounter::ok() const {
    return impl_->watching;
}

double X11DamageCounter::windowsDrawn() {
    if (!impl_->watching) {
        return 0;
    }
    impl_->takeEvents();
    return impl_->windowPixels > 0 ? impl_->pixels / impl_->windowPixels : 0;
}

double X11DamageCounter::windowsExposed() {
    if (!impl_->watching) {
        return 0;
    }
    impl_->takeEvents();
    return impl_->windowPixels > 0 ? impl_->exposedPixels / impl_->windowPixels : 0;
}

void X11DamageCounter::reset() {
    windowsDrawn();
    impl_->pixels = 0;
    impl_->exposedPixels = 0;
}

} // namespace quorvane::testing::x11
