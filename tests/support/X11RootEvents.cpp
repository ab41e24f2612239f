#include "support/X11RootEvents.h"

#include "support/X11TestSupport.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <optional>
#include <set>
#include <sstream>

namespace quorvane::testing::x11 {

RootEventLog::RootEventLog(const std::string& display) {
    const std::string name = display.empty() ? testDisplay() : display;
    connection_ = xcb_connect(name.empty() ? nullptr : name.c_str(), nullptr);
    if (xcb_connection_has_error(connection_) != 0) {
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root, XCB_CW_EVENT_MASK, &mask);
    // A round trip: nothing that happens after the constructor returns is missed.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

RootEventLog::~RootEventLog() {
    xcb_disconnect(connection_);
}

void RootEventLog::takeIn() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        Event entry;
        entry.type = event->response_type & 0x7f;
        switch (entry.type) {
        case XCB_CREATE_NOTIFY:
            entry.window = reinterpret_cast<xcb_create_notify_event_t*>(event)->window;
            break;
        case XCB_DESTROY_NOTIFY:
            entry.window = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
            break;
        case XCB_MAP_NOTIFY:
            entry.window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            break;
        case XCB_UNMAP_NOTIFY:
            entry.window = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
            break;
        case XCB_REPARENT_NOTIFY: {
            const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            entry.window = reparent->window;
            entry.other = reparent->parent;
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            entry.window = configure->window;
            entry.other = configure->above_sibling;
            entry.x = configure->x;
            entry.y = configure->y;
            entry.width = configure->width;
            entry.height = configure->height;
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            entry.window = message->window;
            entry.other = message->type;
            break;
        }
        default:
            entry.type = 0;
        }
        if (entry.type != 0) {
            events_.push_back(entry);
        }
        std::free(event);
    }
}

int RootEventLog::configures(uint32_t window) {
    // A round trip: the events of every request made so far are in.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    takeIn();
    return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) {
        return e.type == XCB_CONFIGURE_NOTIFY && e.window == window;
    }));
}

int RootEventLog::requests(uint32_t window, const std::string& type) {
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(type.size()), type.c_str()), nullptr);
    if (atom == nullptr) {
        return 0;
    }
    const xcb_atom_t wanted = atom->atom;
    std::free(atom);
    // The reply came after the messages sent before it.
    takeIn();
    return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) {
        return e.type == XCB_CLIENT_MESSAGE && e.window == window && e.other == wanted;
    }));
}

std::string RootEventLog::describe(const std::vector<uint32_t>& windows) {
    takeIn();
    std::set<uint32_t> wanted(windows.begin(), windows.end());
    // A client taken into a frame is reparented away from the root window: its frame is the
    // new parent.
    for (const Event& event : events_) {
        if (event.type == XCB_REPARENT_NOTIFY && wanted.count(event.window) != 0) {
            wanted.insert(event.other);
        }
    }
    std::ostringstream lines;
    lines << std::hex;
    for (const Event& event : events_) {
        if (wanted.count(event.window) == 0) {
            continue;
        }
        lines << "0x" << event.window << " ";
        switch (event.type) {
        case XCB_CREATE_NOTIFY:
            lines << "made";
            break;
        case XCB_DESTROY_NOTIFY:
            lines << "gone";
            break;
        case XCB_MAP_NOTIFY:
            lines << "shown";
            break;
        case XCB_UNMAP_NOTIFY:
            lines << "hidden";
            break;
        case XCB_REPARENT_NOTIFY:
            lines << "into 0x" << event.other;
            break;
        case XCB_CLIENT_MESSAGE:
            lines << "asked for atom 0x" << event.other;
            break;
        default:
            lines << std::dec << event.width << "x" << event.height << "+" << event.x << "+"
                  << event.y << std::hex << " above 0x" << event.other;
        }
        lines << "\n";
    }
    return lines.str();
}

std::string describeScreenAgainstWindows(X11Probe& probe, const QImage& screen,
                                         const std::vector<std::pair<uint32_t, QPoint>>& points,
                                         uint32_t layer, RootEventLog& log) {
    const auto hex = [](std::optional<uint32_t> value, int digits) {
        std::ostringstream text;
        if (value) {
            text << "#" << std::hex << std::setfill('0') << std::setw(digits) << *value;
        } else {
            text << "unreadable";
        }
        return text.str();
    };
    std::ostringstream lines;
    std::vector<uint32_t> windows{layer};
    for (const auto& [window, at] : points) {
        windows.push_back(window);
        const std::string shown =
            screen.valid(at) ? hex(screen.pixel(at) & 0xffffffu, 6) : std::string("unreadable");
        lines << "at " << at.x() << "," << at.y() << " the screen shows " << shown << ", window 0x"
              << std::hex << window << std::dec << " holds "
              << hex(probe.ownPixel(window, at.x(), at.y()), 6) << ", the layer holds "
              << hex(probe.ownPixel(layer, at.x(), at.y()), 8) << "\n";
    }
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    lines << "what happened to them:\n" << log.describe(windows);
    return lines.str();
}

} // namespace quorvane::testing::x11
