#pragma once

// The benchmarks' own X connection to watch another program's windows as the X server sees them,
// and to type as a person does:
// - keys through XTEST, as from the keyboard;
// - map, unmap, configure and property events of watched windows, and damage (the Damage
//   extension) of their contents: a window counts as painted when its contents changed after it
//   was mapped. Every event carries the moment it was read, and the waits read the connection as
//   soon as it is readable (poll), so the moments are those of the server's telling.
// Waits are bounded; nothing sleeps.

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace benchsupport {

using Clock = std::chrono::steady_clock;

struct XRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const XRect&, const XRect&) = default;
};

class XWatch {
public:
    struct Event {
        enum class Kind { map, unmap, configure, property, damage, destroy };
        Kind kind;
        uint32_t window = 0;
        uint32_t atom = 0; // for property
        Clock::time_point at;
    };

    XWatch() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const xcb_query_extension_reply_t* damage =
            xcb_get_extension_data(connection_, &xcb_damage_id);
        if (damage == nullptr || damage->present == 0) {
            return;
        }
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(connection_,
                                            xcb_damage_query_version(connection_, 1, 1), nullptr));
        const xcb_query_extension_reply_t* test = xcb_get_extension_data(connection_, &xcb_test_id);
        ok_ = test != nullptr && test->present != 0;
    }
    ~XWatch() {
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
        }
    }
    XWatch(const XWatch&) = delete;
    XWatch& operator=(const XWatch&) = delete;

    bool ok() const { return ok_; }
    xcb_connection_t* connection() const { return connection_; }
    uint32_t root() const { return root_; }

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        return atom;
    }

    // ---- the keyboard

    std::optional<uint8_t> keycode(uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* mapping = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
        if (mapping == nullptr) {
            return std::nullopt;
        }
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
        std::optional<uint8_t> found;
        for (int i = 0; i < count * mapping->keysyms_per_keycode; ++i) {
            if (syms[i] == keysym) {
                found = static_cast<uint8_t>(setup->min_keycode + i / mapping->keysyms_per_keycode);
                break;
            }
        }
        free(mapping);
        return found;
    }

    // Holds the modifiers down, then presses and releases `key` (the press is flushed first, on
    // its own, so that the moment after this returns is that of the press), then lets go of the
    // modifiers. False when a key is not on the keyboard.
    bool typeChord(const std::vector<uint32_t>& modifiers, uint32_t key) {
        std::vector<uint8_t> codes;
        for (const uint32_t keysym : modifiers) {
            const auto code = keycode(keysym);
            if (!code) {
                return false;
            }
            codes.push_back(*code);
        }
        const auto code = keycode(key);
        if (!code) {
            return false;
        }
        for (const uint8_t modifier : codes) {
            fake(XCB_KEY_PRESS, modifier);
        }
        xcb_flush(connection_);
        fake(XCB_KEY_PRESS, *code);
        xcb_flush(connection_);
        fake(XCB_KEY_RELEASE, *code);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
            fake(XCB_KEY_RELEASE, *it);
        }
        xcb_flush(connection_);
        return true;
    }

    // Moves the pointer to `x`, `y` on the root window, as a person parks it.
    void movePointer(int16_t x, int16_t y) {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, x, y, 0);
        xcb_flush(connection_);
    }

    // Whether another client holds a grab of `key` with `modifiers` (a mask) on the root window:
    // this connection's own grab of it is refused then. Waits (bounded) until one does.
    bool waitForGrab(uint16_t modifiers, uint32_t key, std::chrono::milliseconds timeout) {
        const auto code = keycode(key);
        if (!code) {
            return false;
        }
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            xcb_generic_error_t* error = xcb_request_check(
                connection_, xcb_grab_key_checked(connection_, 0, root_, modifiers, *code,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (error != nullptr) {
                free(error);
                return true;
            }
            xcb_ungrab_key(connection_, *code, root_, modifiers);
            xcb_flush(connection_);
            waitFor([](const Event&) { return false; }, std::chrono::milliseconds(50));
        }
        return false;
    }

    // ---- windows

    std::vector<uint32_t> clientList() {
        auto* reply =
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, root_, atom("_NET_CLIENT_LIST"),
                                                    XCB_ATOM_WINDOW, 0, 4096),
                                   nullptr);
        std::vector<uint32_t> windows;
        if (reply != nullptr && reply->format == 32) {
            const auto* ids = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            windows.assign(ids, ids + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return windows;
    }

    // The root window's children, bottom to top.
    std::vector<uint32_t> topLevels() {
        auto* reply =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        std::vector<uint32_t> windows;
        if (reply != nullptr) {
            const xcb_window_t* children = xcb_query_tree_children(reply);
            windows.assign(children, children + xcb_query_tree_children_length(reply));
        }
        free(reply);
        return windows;
    }

    std::optional<int64_t> pid(uint32_t window) {
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        std::optional<int64_t> pid;
        if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 4) {
            pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        }
        free(reply);
        return pid;
    }

    bool isViewable(uint32_t window) {
        auto* reply = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return viewable;
    }

    // The window's area in root coordinates.
    std::optional<XRect> rect(uint32_t window) {
        auto* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        auto* origin = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
        std::optional<XRect> rect;
        if (geometry != nullptr && origin != nullptr) {
            rect = XRect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
        }
        free(geometry);
        free(origin);
        return rect;
    }

    // ---- watching

    // Map, unmap, configure and property events of `window` from now on, and with `contents`
    // the damage of its contents.
    void watch(uint32_t window, bool contents) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
        if (contents && !damages_.contains(window)) {
            const xcb_damage_damage_t damage = xcb_generate_id(connection_);
            xcb_damage_create(connection_, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            damages_[window] = damage;
        }
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    // Reads events until `done` answers true for one (true) or `timeout` passed (false).
    bool waitFor(const std::function<bool(const Event&)>& done, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (true) {
            while (auto event = next()) {
                if (done(*event)) {
                    return true;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !readable(left)) {
                return false;
            }
        }
    }

    // Reads events until none came for `quiet` (at most `timeout` in all); the moment of the last
    // one that `counts`, if any did.
    std::optional<Clock::time_point> settle(std::chrono::milliseconds quiet,
                                            std::chrono::milliseconds timeout,
                                            const std::function<bool(const Event&)>& counts) {
        const auto deadline = Clock::now() + timeout;
        std::optional<Clock::time_point> last;
        auto lastAny = Clock::now();
        while (Clock::now() < deadline) {
            while (auto event = next()) {
                lastAny = event->at;
                if (counts(*event)) {
                    last = event->at;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::min(lastAny + quiet, deadline) - Clock::now());
            if (left.count() <= 0 || !readable(left)) {
                if (Clock::now() >= lastAny + quiet) {
                    break;
                }
            }
        }
        return last;
    }

private:
    void fake(uint8_t type, uint8_t code) {
        xcb_test_fake_input(connection_, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    bool readable(std::chrono::milliseconds timeout) {
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        return ::poll(&fd, 1, static_cast<int>(timeout.count())) > 0;
    }

    std::optional<Event> next() {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
            const auto at = Clock::now();
            std::optional<Event> event;
            const uint8_t type = raw->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(raw);
                event = Event{Event::Kind::map, e->window, 0, at};
            } else if (type == XCB_UNMAP_NOTIFY) {
                const auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(raw);
                event = Event{Event::Kind::unmap, e->window, 0, at};
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(raw);
                event = Event{Event::Kind::configure, e->window, 0, at};
            } else if (type == XCB_DESTROY_NOTIFY) {
                const auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(raw);
                damages_.erase(e->window);
                event = Event{Event::Kind::destroy, e->window, 0, at};
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(raw);
                event = Event{Event::Kind::property, e->window, e->atom, at};
            } else if (type == damageEvent_) {
                const auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(raw);
                // Reported once until taken: taken at once, so the next change reports again.
                xcb_damage_subtract(connection_, e->damage, XCB_NONE, XCB_NONE);
                xcb_flush(connection_);
                event = Event{Event::Kind::damage, e->drawable, 0, at};
            }
            free(raw);
            if (event) {
                return event;
            }
        }
        return std::nullopt;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    uint8_t damageEvent_ = 0;
    bool ok_ = false;
    std::map<uint32_t, xcb_damage_damage_t> damages_;
};

} // namespace benchsupport
