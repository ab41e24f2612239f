#include "platform/x11/X11Session.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform::x11 {

std::optional<std::string> x11UnavailableReason() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (wayland != nullptr && *wayland != '\0') {
            return std::string("Quorvane needs an X11 session: this Wayland session has no X11 "
                               "display (DISPLAY is not set)");
        }
        return std::string("Quorvane needs an X11 session: DISPLAY is not set");
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) {
        return "Quorvane needs an X11 session: cannot connect to the X display \"" +
               std::string(display) + "\"";
    }
    return std::nullopt;
}

} // namespace platform::x11
