#include "support/X11PropertyLog.h"

#include "support/X11TestSupport.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace quorvane::testing::x11 {

namespace {

void roundTrip(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

PropertyLog::PropertyLog(uint32_t window) {
    const std::string display = testDisplay();
    connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_) != 0) {
        return;
    }
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    // Nothing written after the constructor returns is missed.
    roundTrip(connection_);
}

PropertyLog::~PropertyLog() {
    xcb_disconnect(connection_);
}

std::map<std::string, int> PropertyLog::writes() {
    // The events of every request made so far are in.
    roundTrip(connection_);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            ++counts_[reinterpret_cast<xcb_property_notify_event_t*>(event)->atom];
        }
        std::free(event);
    }
    std::map<std::string, int> named;
    for (const auto& [atom, count] : counts_) {
        xcb_get_atom_name_reply_t* reply =
            xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr);
        if (reply != nullptr) {
            named[std::string(xcb_get_atom_name_name(reply),
                              static_cast<size_t>(xcb_get_atom_name_name_length(reply)))] = count;
            std::free(reply);
        }
    }
    return named;
}

} // namespace quorvane::testing::x11
