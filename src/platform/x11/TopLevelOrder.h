#pragma once

// The root window's children in the order the X server stacks them: what a person sees in front
// of what. Window managers announce an order of their own (_NET_CLIENT_LIST_STACKING), which not
// every one keeps as it stacks (fluxbox lists its clients in the order they were mapped). The
// order is read with the root's tree and then followed through the root's structure events, so
// that a restack costs no request.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::x11 {

class TopLevelOrder {
public:
    // The root's children bottom to top, as a query of the tree answered them; `sequence` is
    // that query's: the events the server sent before it are already in the answer.
    void reset(std::vector<xcb_window_t> bottomToTop, uint64_t sequence);

    // Takes one event of a connection that selected SubstructureNotify on `root`; true when it
    // changed the order.
    bool take(const xcb_generic_event_t& event, xcb_window_t root);

    // How many of the root's children stand behind `window`; none when it is not one of them.
    std::optional<size_t> heightOf(xcb_window_t window) const;

    const std::vector<xcb_window_t>& bottomToTop() const { return order_; }

private:
    bool remove(xcb_window_t window);
    bool putOnTop(xcb_window_t window);
    // Just in front of `sibling`, at the bottom without one.
    bool putAbove(xcb_window_t window, xcb_window_t sibling);

    std::vector<xcb_window_t> order_;
    uint64_t readAt_ = 0;
};

} // namespace platform::x11
