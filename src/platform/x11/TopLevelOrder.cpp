#include "platform/x11/TopLevelOrder.h"

#include <algorithm>
#include <utility>

namespace platform::x11 {

void TopLevelOrder::reset(std::vector<xcb_window_t> bottomToTop, uint64_t sequence) {
    order_ = std::move(bottomToTop);
    readAt_ = sequence;
}

bool TopLevelOrder::take(const xcb_generic_event_t& event, xcb_window_t root) {
    // What the server told before the tree was read is in it already: a restack told then and
    // taken now would put a window back where it stood before.
    const bool stale = event.full_sequence < readAt_;
    switch (event.response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_create_notify_event_t&>(event);
        return e.parent == root && !stale && putOnTop(e.window);
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        return e.event == root && remove(e.window);
    }
    case XCB_REPARENT_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
        if (e.event != root) {
            return false;
        }
        if (e.parent == root) {
            return !stale && putOnTop(e.window);
        }
        return remove(e.window);
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        return e.event == root && !stale && putAbove(e.window, e.above_sibling);
    }
    case XCB_CIRCULATE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_circulate_notify_event_t&>(event);
        if (e.event != root || stale) {
            return false;
        }
        return e.place == XCB_PLACE_ON_TOP ? putOnTop(e.window)
                                           : putAbove(e.window, XCB_WINDOW_NONE);
    }
    default:
        return false;
    }
}

std::optional<size_t> TopLevelOrder::heightOf(xcb_window_t window) const {
    const auto it = std::find(order_.begin(), order_.end(), window);
    if (it == order_.end()) {
        return std::nullopt;
    }
    return static_cast<size_t>(it - order_.begin());
}

bool TopLevelOrder::remove(xcb_window_t window) {
    return std::erase(order_, window) > 0;
}

bool TopLevelOrder::putOnTop(xcb_window_t window) {
    if (!order_.empty() && order_.back() == window) {
        return false;
    }
    remove(window);
    order_.push_back(window);
    return true;
}

bool TopLevelOrder::putAbove(xcb_window_t window, xcb_window_t sibling) {
    const auto it = std::find(order_.begin(), order_.end(), window);
    if (it == order_.end()) {
        return false;
    }
    const xcb_window_t under = it == order_.begin() ? xcb_window_t{XCB_WINDOW_NONE} : *(it - 1);
    if (under == sibling) {
        return false;
    }
    order_.erase(it);
    if (sibling == XCB_WINDOW_NONE) {
        order_.insert(order_.begin(), window);
        return true;
    }
    // A sibling not known (its creation still to come) leaves the window on top.
    const auto at = std::find(order_.begin(), order_.end(), sibling);
    order_.insert(at == order_.end() ? order_.end() : at + 1, window);
    return true;
}

} // namespace platform::x11
