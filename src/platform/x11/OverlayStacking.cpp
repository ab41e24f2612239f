#include "platform/x11/OverlayStacking.h"

#include "platform/x11/FrontStacking.h"
#include "platform/x11/FrontmostForeignWindow.h"
#include "platform/x11/VisibleFrame.h"
#include "platform/x11/XcbReply.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace platform::x11 {

// Named, so that these helpers cannot meet their namesakes of other files of a unity build.
namespace overlay {

constexpr const char* kWho = "X11 overlay stacking";
// The most places in a row before a window manager that restacks in answer is left alone.
constexpr int kMostPlacesInARow = 8;
// _NET_WM_STATE actions.
constexpr uint32_t kStateAdd = 1;
constexpr uint32_t kStateToggle = 2;

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Window managers that keep the windows they do not manage above every one they manage, seen on
// each of them: whatever the overlay's place in the X order, it shows in front of all frames.
bool keepsUnmanagedAbove(const std::string& name) {
    const std::string lower = lowercase(name);
    // Marco calls itself "Metacity (Marco)" but stacks as the others do.
    for (const char* known : {"metacity", "mutter", "gnome shell", "kwin"}) {
        if (lower == known) {
            return true;
        }
    }
    return false;
}

// Window managers of metacity's family (marco among them) give a window that opens under a
// window kept above the others no keyboard.
bool refusesFocusUnderWindowsKeptAbove(const std::string& name) {
    const std::string lower = lowercase(name);
    for (const char* known : {"metacity", "mutter", "gnome shell"}) {
        if (lower.find(known) != std::string::npos) {
            return true;
        }
    }
    return false;
}

QRect placeOf(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t border) {
    return QRect(x, y, width + 2 * border, height + 2 * border);
}

} // namespace overlay

OverlayStacking::OverlayStacking(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection)
    , root_(root) {}

void OverlayStacking::start() {
    if (started_) {
        return;
    }
    started_ = true;
    restackWindow_ = internAtom(connection_, "_NET_RESTACK_WINDOW");
    activeWindow_ = internAtom(connection_, "_NET_ACTIVE_WINDOW");
    wmState_ = internAtom(connection_, "_NET_WM_STATE");
    above_ = internAtom(connection_, "_NET_WM_STATE_ABOVE");
    supportingCheck_ = internAtom(connection_, "_NET_SUPPORTING_WM_CHECK");
    clientList_ = internAtom(connection_, "_NET_CLIENT_LIST");
    // Selected before the tree is read: a change meanwhile comes as an event, and each event
    // puts a window where it is, whatever was read before.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    const auto tree =
        takeReply(connection_, xcb_query_tree_reply, xcb_query_tree(connection_, root_),
                  overlay::kWho, "listing windows", root_);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        std::vector<xcb_get_geometry_cookie_t> geometries;
        for (int i = 0; i < count; ++i) {
            attributes.push_back(xcb_get_window_attributes(connection_, children[i]));
            geometries.push_back(xcb_get_geometry(connection_, children[i]));
        }
        for (int i = 0; i < count; ++i) {
            xcb_generic_error_t* error = nullptr;
            const Reply<xcb_get_window_attributes_reply_t> attribute(
                xcb_get_window_attributes_reply(connection_, attributes[static_cast<size_t>(i)],
                                                &error));
            std::free(error);
            error = nullptr;
            const Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection_, geometries[static_cast<size_t>(i)], &error));
            std::free(error); // a window that went meanwhile
            if (!attribute || !geometry || find(children[i]) != order_.end()) {
                continue;
            }
            order_.push_back({children[i], attribute->map_state == XCB_MAP_STATE_VIEWABLE,
                              attribute->override_redirect != 0,
                              overlay::placeOf(geometry->x, geometry->y, geometry->width,
                                               geometry->height, geometry->border_width)});
        }
    }
    readWindowManager();
}

void OverlayStacking::readWindowManager() {
    windowManagerName_.clear();
    const auto check =
        takeReply(connection_, xcb_get_property_reply,
                  xcb_get_property(connection_, 0, root_, supportingCheck_, XCB_ATOM_WINDOW, 0, 1),
                  overlay::kWho, "finding the window manager", root_);
    const std::vector<uint32_t> words = propertyWords(check.get());
    if (!words.empty()) {
        const xcb_atom_t name = internAtom(connection_, "_NET_WM_NAME");
        xcb_generic_error_t* error = nullptr;
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, words.front(), name, XCB_ATOM_ANY, 0, 64),
            &error));
        std::free(error); // a window manager that went meanwhile
        windowManagerName_ = propertyBytes(reply.get());
    }
    unmanagedAbove_ = overlay::keepsUnmanagedAbove(windowManagerName_);
    focusRefusedUnderKeptAbove_ = overlay::refusesFocusUnderWindowsKeptAbove(windowManagerName_);
}

std::vector<OverlayStacking::TopLevel>::iterator OverlayStacking::find(xcb_window_t window) {
    return order_.begin() + (std::as_const(*this).find(window) - order_.cbegin());
}

std::vector<OverlayStacking::TopLevel>::const_iterator
OverlayStacking::find(xcb_window_t window) const {
    return std::find_if(order_.begin(), order_.end(),
                        [window](const TopLevel& top) { return top.window == window; });
}

void OverlayStacking::insertOnTop(const TopLevel& topLevel) {
    if (find(topLevel.window) == order_.end()) {
        order_.push_back(topLevel);
    }
}

void OverlayStacking::restack(xcb_window_t window, xcb_window_t sibling) {
    auto it = find(window);
    if (it == order_.end()) {
        return;
    }
    const TopLevel moved = *it;
    order_.erase(it);
    const auto under = sibling == XCB_WINDOW_NONE ? order_.end() : find(sibling);
    order_.insert(under == order_.end() ? order_.begin() : under + 1, moved);
}

void OverlayStacking::notePassage(xcb_window_t window, xcb_window_t sibling, std::ptrdiff_t from) {
    const std::ptrdiff_t to = find(window) - order_.begin();
    // Those it went past now stand just behind its new place (moved forward) or just in front
    // of it (moved back).
    const std::ptrdiff_t first = to > from ? from : to + 1;
    const std::ptrdiff_t last = to > from ? to - 1 : from;
    std::vector<xcb_window_t> passed;
    for (std::ptrdiff_t i = first; i <= last && i < std::ssize(order_); ++i) {
        const TopLevel& top = order_[static_cast<size_t>(i)];
        if (top.mapped && top.overrideRedirect) {
            passed.push_back(top.window);
        }
    }
    if (passed.empty() || sibling == XCB_WINDOW_NONE) {
        lastPassage_.erase(window);
    } else {
        lastPassage_[window] = {sibling, std::move(passed)};
    }
}

void OverlayStacking::siblingWent(xcb_window_t window) {
    for (auto it = lastPassage_.begin(); it != lastPassage_.end();) {
        if (it->second.sibling == window) {
            toRestate_.insert(it->second.passed.begin(), it->second.passed.end());
            it = lastPassage_.erase(it);
        } else {
            ++it;
        }
    }
    lastPassage_.erase(window);
}

void OverlayStacking::placed(xcb_window_t overlay, std::optional<xcb_window_t> sibling) {
    if (!started_) {
        return;
    }
    overlay_ = overlay;
    if (find(overlay) == order_.end()) {
        order_.push_back({overlay, true, true, {}});
    }
    find(overlay)->mapped = true;
    restack(overlay, sibling.value_or(XCB_WINDOW_NONE));
    keptInFront_.clear();
    behind_ = below();
    inFront_.clear();
    placesInARow_ = 0;
}

void OverlayStacking::forget() {
    overlay_ = XCB_WINDOW_NONE;
    behind_.clear();
    shownAgain_.clear();
    raised_.clear();
    inFront_.clear();
    letDown_.clear();
    keptInFront_.clear();
}

void OverlayStacking::keepInFront(xcb_window_t client) {
    if (overlay_ == XCB_WINDOW_NONE || client == XCB_WINDOW_NONE) {
        return;
    }
    const auto top = topLevelOf(connection_, root_, client);
    if (!top) {
        return;
    }
    if (unmanagedAbove_) {
        inFront_.insert(*top);
        return;
    }
    keptInFront_.insert(*top);
    behind_.erase(*top);
    letDown_.erase(*top);
}

std::unordered_set<xcb_window_t> OverlayStacking::below() const {
    std::unordered_set<xcb_window_t> windows;
    for (const TopLevel& top : order_) {
        if (top.window == overlay_) {
            break;
        }
        // Also windows no window manager stacks: some window managers make their frames so.
        if (top.mapped && !keptInFront_.contains(top.window)) {
            windows.insert(top.window);
        }
    }
    // Hidden windows that stood behind stay behind, wherever the window manager restacked
    // them meanwhile: those of a virtual desktop not shown stand behind the overlay again when
    // their desktop is shown.
    for (const xcb_window_t window : behind_) {
        if (const auto top = find(window); top != order_.end() && !top->mapped) {
            windows.insert(window);
        }
    }
    return windows;
}

std::optional<xcb_window_t> OverlayStacking::raisedForItself(xcb_window_t client) {
    if (overlay_ == XCB_WINDOW_NONE || client == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    const auto top = topLevelOf(connection_, root_, client);
    if (top && behind_.contains(*top)) {
        raised_.insert(*top);
    }
    if (top && unmanagedAbove_) {
        inFront_.insert(*top);
    }
    if (top) {
        letDown_.erase(*top);
    }
    return top;
}

bool OverlayStacking::letDown(xcb_window_t client) {
    if (overlay_ == XCB_WINDOW_NONE || client == XCB_WINDOW_NONE) {
        return false;
    }
    const auto top = topLevelOf(connection_, root_, client);
    if (!top) {
        return false;
    }
    raised_.erase(*top);
    inFront_.erase(*top);
    keptInFront_.erase(*top);
    behind_.insert(*top);
    letDown_.insert(*top);
    return true;
}

bool OverlayStacking::take(const xcb_generic_event_t& event) {
    // Sent before the order was read anew, which holds what it did.
    const bool stale = event.full_sequence < rereadAt_;
    switch (event.response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_create_notify_event_t&>(event);
        if (e.parent == root_) {
            insertOnTop({e.window, false, e.override_redirect != 0,
                         overlay::placeOf(e.x, e.y, e.width, e.height, e.border_width)});
        }
        return false;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        if (e.event != root_) {
            return false;
        }
        std::erase_if(order_, [&](const TopLevel& top) { return top.window == e.window; });
        siblingWent(e.window);
        std::erase_if(restatedEvents_, [&](const auto& event) { return event.first == e.window; });
        behind_.erase(e.window);
        shownAgain_.erase(e.window);
        raised_.erase(e.window);
        inFront_.erase(e.window);
        letDown_.erase(e.window);
        keptInFront_.erase(e.window);
        coverable_.erase(e.window);
        shown_.erase(e.window);
        ownPlacesInARow_.erase(e.window);
        if (e.window == overlay_) {
            forget();
        }
        return true;
    }
    case XCB_MAP_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        if (const auto it = find(e.window); e.event == root_ && it != order_.end()) {
            if (!it->mapped && behind_.contains(e.window)) {
                shownAgain_.insert(e.window);
            }
            it->mapped = true;
            it->overrideRedirect = e.override_redirect != 0;
            shown_.erase(e.window);
            if (unmanagedAbove_ && overlay_ != XCB_WINDOW_NONE && !it->overrideRedirect) {
                inFront_.insert(e.window);
            }
            return true;
        }
        return false;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
        if (const auto it = find(e.window); e.event == root_ && it != order_.end()) {
            it->mapped = false;
            shownAgain_.erase(e.window);
            // A window behind the overlay stays there while it is hidden: the window manager
            // hides the frames of a virtual desktop it leaves, and restacks them, unseen, in
            // front of the overlay with its next raise of another window; shown again at the
            // switch back, they belong behind it as before. One raised for itself when it shows
            // again (activated, as a minimised window that is restored) comes in front.
            inFront_.erase(e.window);
            letDown_.erase(e.window);
            keptInFront_.erase(e.window);
            if (e.window == overlay_) {
                forget();
            }
            return true;
        }
        return false;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
        if (e.event != root_) {
            return false;
        }
        if (e.parent == root_) {
            insertOnTop({e.window, false, e.override_redirect != 0, QRect(e.x, e.y, 0, 0)});
        } else {
            std::erase_if(order_, [&](const TopLevel& top) { return top.window == e.window; });
            siblingWent(e.window);
            behind_.erase(e.window);
            coverable_.erase(e.window);
        }
        return true;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (e.event != root_ || find(e.window) == order_.end()) {
            return false;
        }
        const auto it = find(e.window);
        it->place = overlay::placeOf(e.x, e.y, e.width, e.height, e.border_width);
        it->overrideRedirect = e.override_redirect != 0;
        if (stale) {
            return true;
        }
        const auto restated = std::find(restatedEvents_.begin(), restatedEvents_.end(),
                                        std::pair{e.window, e.above_sibling});
        if (restated != restatedEvents_.end()) {
            restatedEvents_.erase(restated);
            restack(e.window, e.above_sibling);
            return true;
        }
        const xcb_window_t under =
            it == order_.begin() ? xcb_window_t{XCB_WINDOW_NONE} : (it - 1)->window;
        if (under != e.above_sibling && e.window != overlay_) {
            restackedSince_.insert(e.window);
        }
        const std::ptrdiff_t from = it - order_.begin();
        restack(e.window, e.above_sibling);
        notePassage(e.window, e.above_sibling, from);
        return true;
    }
    case XCB_CIRCULATE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_circulate_notify_event_t&>(event);
        if (e.event != root_ || find(e.window) == order_.end() || stale) {
            return false;
        }
        if (e.place == XCB_PLACE_ON_TOP) {
            const TopLevel moved = *find(e.window);
            std::erase_if(order_, [&](const TopLevel& top) { return top.window == e.window; });
            order_.push_back(moved);
        } else {
            restack(e.window, XCB_WINDOW_NONE);
        }
        return true;
    }
    case XCB_CLIENT_MESSAGE: {
        // Requests to the window manager, sent to the root window for every client that
        // follows its children to see.
        const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (e.format != 32) {
            return false;
        }
        if (e.type == restackWindow_ && e.data.data32[2] == XCB_STACK_MODE_BELOW) {
            return letDown(e.window);
        }
        if (e.type == restackWindow_ || e.type == activeWindow_) {
            raisedForItself(e.window);
        } else if (e.type == wmState_) {
            coverable_.clear();
            const uint32_t action = e.data.data32[0];
            if ((action == overlay::kStateAdd || action == overlay::kStateToggle) &&
                (e.data.data32[1] == above_ || e.data.data32[2] == above_)) {
                raisedForItself(e.window);
            }
        }
        return false;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (e.window != root_) {
            return false;
        }
        if (e.atom == supportingCheck_) {
            readWindowManager();
            return true;
        }
        if (e.atom == clientList_) {
            // A frame is told by the client the window manager lists in it.
            coverable_.clear();
            shown_.clear();
            return true;
        }
        if (e.atom == activeWindow_ && overlay_ != XCB_WINDOW_NONE) {
            // A window a person clicks is raised and activated by the window manager, which
            // asked nobody.
            const auto active = takeReply(
                connection_, xcb_get_property_reply,
                xcb_get_property(connection_, 0, root_, activeWindow_, XCB_ATOM_WINDOW, 0, 1),
                overlay::kWho, "reading the active window", root_);
            const std::vector<uint32_t> words = propertyWords(active.get());
            // A window that was given the keyboard without being raised (the focus passed on
            // as a window closed, as xfwm4 does) and is still waiting for its raise when another
            // window becomes active was never raised: the next restack of the whole list, which
            // carries it in front with the window now active, is not its raise.
            if (activated_ != XCB_WINDOW_NONE && behind_.contains(activated_)) {
                raised_.erase(activated_);
            }
            activated_ = XCB_WINDOW_NONE;
            // A window behind the overlay that is given the keyboard as it is shown again is
            // not raised by it: at a switch back to a virtual desktop, the window manager shows
            // the desktop's frames and gives the keyboard to the window that had it last there,
            // just before or just after it shows its frame.
            const auto top =
                words.empty() ? std::nullopt : topLevelOf(connection_, root_, words.front());
            if (top) {
                const auto frame = find(*top);
                const bool hidden = frame != order_.end() && !frame->mapped;
                const bool focusGivenBack =
                    shownAgain_.contains(*top) || (hidden && behind_.contains(*top));
                // The window manager may say the same activation twice: it stays no raise until
                // another window becomes active.
                shownAgain_.clear();
                if (focusGivenBack) {
                    shownAgain_.insert(*top);
                    return true;
                }
            }
            if (!words.empty()) {
                activated_ = raisedForItself(words.front()).value_or(XCB_WINDOW_NONE);
            }
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

std::optional<xcb_window_t> OverlayStacking::misplaced() {
    const auto overlay = find(overlay_);
    if (overlay_ == XCB_WINDOW_NONE || overlay == order_.end() || !overlay->mapped ||
        unmanagedAbove_) {
        restackedSince_.clear();
        return std::nullopt;
    }
    std::vector<xcb_window_t> crossed;
    for (auto it = overlay + 1; it != order_.end(); ++it) {
        if (it->mapped && behind_.contains(it->window) && !raised_.contains(it->window)) {
            crossed.push_back(it->window);
        }
    }
    // Those raised for themselves stand in front from now on. A hidden window was not raised:
    // the window manager restacks the hidden frames of a virtual desktop not shown along with
    // the others.
    for (auto it = overlay + 1; it != order_.end(); ++it) {
        if (it->mapped && std::find(crossed.begin(), crossed.end(), it->window) == crossed.end()) {
            raised_.erase(it->window);
            behind_.erase(it->window);
        }
    }
    // A window that moved alone raised itself (a program's own raise goes to the window manager
    // unseen); a restack of the whole list moves many at once.
    if (crossed.size() == 1 && restackedSince_.size() == 1 &&
        restackedSince_.contains(crossed.front()) && !letDown_.contains(crossed.front())) {
        behind_.erase(crossed.front());
    }
    restackedSince_.clear();
    if (!crossed.empty()) {
        // Ours, docks and windows kept above belong in front whatever carried them there.
        const std::vector<bool> coverable = coverableByOverlay(connection_, root_, crossed);
        for (size_t i = 0; i < crossed.size(); ++i) {
            if (!coverable[i]) {
                behind_.erase(crossed[i]);
            }
        }
    }
    const bool wrong = std::any_of(crossed.begin(), crossed.end(), [this](xcb_window_t window) {
        return behind_.contains(window);
    });
    if (!wrong) {
        const std::optional<xcb_window_t> under = underKeptBehind();
        if (!under) {
            behind_ = below();
            placesInARow_ = 0;
            return std::nullopt;
        }
        if (++placesInARow_ > overlay::kMostPlacesInARow) {
            return std::nullopt;
        }
        restack(overlay_, *under);
        behind_ = below();
        return under;
    }
    if (++placesInARow_ > overlay::kMostPlacesInARow) {
        if (placesInARow_ == overlay::kMostPlacesInARow + 1) {
            qInfo("X11 overlay stacking: the window manager restacks the desktop layer's windows "
                  "again at each place; it is left where the window manager puts it");
        }
        return std::nullopt;
    }
    // Just in front of the frontmost window that belongs behind it.
    std::optional<xcb_window_t> sibling;
    for (const TopLevel& top : order_) {
        if (behind_.contains(top.window)) {
            sibling = top.window;
        }
    }
    // The new place, so that the events of the request move nothing twice.
    restack(overlay_, sibling.value_or(XCB_WINDOW_NONE));
    const int places = placesInARow_;
    behind_ = below();
    placesInARow_ = places;
    return sibling;
}

std::optional<xcb_window_t> OverlayStacking::underKeptBehind() const {
    bool pastOverlay = false;
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        if (it->window == overlay_) {
            pastOverlay = true;
            continue;
        }
        // A window off the screen (a window manager's own helper) shows nothing to cover.
        const bool offScreen = it->place.right() < 0 || it->place.bottom() < 0;
        if (!pastOverlay || !it->mapped || offScreen) {
            continue;
        }
        if (keptInFront_.contains(it->window)) {
            if (it + 1 == order_.rend()) {
                return std::nullopt;
            }
            return (it + 1)->window;
        }
        if (behind_.contains(it->window)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<OverlayStacking::Place>
OverlayStacking::ownMisplaced(xcb_window_t window,
                              const std::vector<xcb_window_t>& clientsInFront) {
    const auto own = find(window);
    if (own == order_.end() || !own->mapped) {
        return std::nullopt;
    }
    std::unordered_set<xcb_window_t> fronts;
    for (const xcb_window_t client : clientsInFront) {
        if (const std::optional<xcb_window_t> top = topLevelOf(connection_, root_, client)) {
            fronts.insert(*top);
        }
    }
    const auto backmost = std::find_if(order_.begin(), order_.end(), [&](const TopLevel& top) {
        return top.mapped && fronts.contains(top.window);
    });
    const auto layer = overlay_ == XCB_WINDOW_NONE ? order_.end() : find(overlay_);
    const bool layerShown =
        layer != order_.end() && layer->mapped && (backmost == order_.end() || layer < backmost);
    int& places = ownPlacesInARow_[window];
    std::optional<Place> place;
    if (backmost != order_.end() && own > backmost) {
        place = Place{backmost->window, false};
    } else {
        // In front of the layer and of every other program's window that the layer's rule lets
        // an overlay cover (the panels' windows among them, which the window manager raises as
        // it likes), as far as the windows of ours in front of it allow.
        auto frontmost = layerShown && own < layer ? layer : order_.end();
        std::vector<std::vector<TopLevel>::iterator> crossed;
        for (auto it = own + 1; it != backmost && it != order_.end(); ++it) {
            if (it->mapped && it != layer) {
                crossed.push_back(it);
            }
        }
        if (!crossed.empty()) {
            std::vector<xcb_window_t> windows;
            for (const auto& it : crossed) {
                windows.push_back(it->window);
            }
            // Menus and tooltips of other programs stay in front; only frames are passed.
            const std::vector<bool> frames = holdManagedClients(connection_, root_, windows);
            const std::vector<bool> coverable = coverableByOverlay(connection_, root_, windows);
            for (size_t i = 0; i < crossed.size(); ++i) {
                if (frames[i] && coverable[i] &&
                    (frontmost == order_.end() || crossed[i] > frontmost)) {
                    frontmost = crossed[i];
                }
            }
        }
        if (frontmost != order_.end()) {
            place = Place{frontmost->window, true};
        }
    }
    if (!place) {
        places = 0;
        return std::nullopt;
    }
    if (++places > overlay::kMostPlacesInARow) {
        if (places == overlay::kMostPlacesInARow + 1) {
            qInfo("X11 overlay stacking: the window manager restacks an unmanaged window of ours "
                  "again at each place; it is left where the window manager puts it");
        }
        return std::nullopt;
    }
    const TopLevel moved = *own;
    order_.erase(own);
    const auto sibling = find(place->sibling);
    order_.insert(place->inFront ? sibling + 1 : sibling, moved);
    return place;
}

bool OverlayStacking::carryOut(xcb_connection_t* via, xcb_window_t window, xcb_window_t sibling,
                               bool inFront) {
    const uint32_t values[] = {
        sibling, static_cast<uint32_t>(inFront ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW)};
    xcb_generic_error_t* error = xcb_request_check(
        via, xcb_configure_window_checked(
                 via, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values));
    if (error == nullptr) {
        return true;
    }
    std::free(error);
    reread();
    return false;
}

std::vector<xcb_window_t> OverlayStacking::placesToRestate(const std::vector<xcb_window_t>& own) {
    std::vector<xcb_window_t> windows;
    for (const TopLevel& top : order_) {
        if (top.mapped && toRestate_.contains(top.window) &&
            std::find(own.begin(), own.end(), top.window) != own.end()) {
            windows.push_back(top.window);
        }
    }
    toRestate_.clear();
    return windows;
}

bool OverlayStacking::restate(xcb_connection_t* via, xcb_window_t window) {
    const auto it = find(window);
    if (it == order_.end() || !it->mapped) {
        return true;
    }
    // Just behind the window under it and back, or at the bottom just in front of the window
    // over it and back; the server tells each move with the window then under it.
    xcb_window_t sibling = XCB_WINDOW_NONE;
    bool awayInFront = false;
    std::array<std::pair<xcb_window_t, xcb_window_t>, 2> events;
    if (it != order_.begin()) {
        sibling = (it - 1)->window;
        const xcb_window_t under =
            it - 1 == order_.begin() ? xcb_window_t{XCB_WINDOW_NONE} : (it - 2)->window;
        events = {std::pair{window, under}, std::pair{window, sibling}};
    } else if (it + 1 != order_.end()) {
        sibling = (it + 1)->window;
        awayInFront = true;
        events = {std::pair{window, sibling}, std::pair{window, xcb_window_t{XCB_WINDOW_NONE}}};
    } else {
        return true;
    }
    if (!carryOut(via, window, sibling, awayInFront) ||
        !carryOut(via, window, sibling, !awayInFront)) {
        return false;
    }
    restatedEvents_.insert(restatedEvents_.end(), events.begin(), events.end());
    return true;
}

void OverlayStacking::reread() {
    const xcb_query_tree_cookie_t cookie = xcb_query_tree(connection_, root_);
    const auto tree = takeReply(connection_, xcb_query_tree_reply, cookie, overlay::kWho,
                                "listing windows", root_);
    if (!tree) {
        return;
    }
    rereadAt_ = cookie.sequence;
    // Their events, if any, came before.
    restatedEvents_.clear();
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<TopLevel> order;
    order.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // A window not known yet is told by its events still to come: made, then shown.
        const auto known = find(children[i]);
        order.push_back(known != order_.end() ? *known : TopLevel{children[i], false, false, {}});
    }
    order_ = std::move(order);
}

std::vector<QRect> OverlayStacking::placesOf(const std::vector<xcb_window_t>& clients) {
    std::vector<const TopLevel*> tops;
    for (const xcb_window_t client : clients) {
        const auto top = topLevelOf(connection_, root_, client);
        if (!top) {
            continue;
        }
        const auto it = find(*top);
        if (it != order_.end() && it->mapped) {
            tops.push_back(&*it);
        }
    }
    return shownPlaces(tops);
}

std::vector<QRect>
OverlayStacking::placesKeptInFront(const std::vector<xcb_window_t>& leftOutClients) {
    std::unordered_set<xcb_window_t> leftOut;
    for (const xcb_window_t client : leftOutClients) {
        if (const std::optional<xcb_window_t> top = topLevelOf(connection_, root_, client)) {
            leftOut.insert(*top);
        }
    }
    std::vector<xcb_window_t> unread;
    for (const TopLevel& top : order_) {
        if (top.window != overlay_ && top.mapped && !top.overrideRedirect &&
            !coverable_.contains(top.window)) {
            unread.push_back(top.window);
        }
    }
    if (!unread.empty()) {
        const std::vector<bool> answers = coverableByOverlay(connection_, root_, unread);
        for (size_t i = 0; i < unread.size(); ++i) {
            coverable_[unread[i]] = answers[i];
        }
    }
    std::vector<const TopLevel*> kept;
    for (const TopLevel& top : order_) {
        const auto known = coverable_.find(top.window);
        const bool keptInFront = known != coverable_.end() && !known->second;
        if (top.window != overlay_ && top.mapped && !top.overrideRedirect &&
            !leftOut.contains(top.window) && (keptInFront || inFront_.contains(top.window))) {
            kept.push_back(&top);
        }
    }
    return shownPlaces(kept);
}

std::vector<QRect> OverlayStacking::shownPlaces(const std::vector<const TopLevel*>& tops) {
    std::vector<xcb_window_t> toRead;
    std::vector<QRect> placesToRead;
    for (const TopLevel* top : tops) {
        const auto shown = shown_.find(top->window);
        if (shown == shown_.end() || shown->second.place != top->place) {
            toRead.push_back(top->window);
            placesToRead.push_back(top->place);
        }
    }
    const std::vector<QRect> read = visiblePlacesOf(connection_, root_, toRead, placesToRead);
    for (size_t i = 0; i < toRead.size(); ++i) {
        shown_[toRead[i]] = {placesToRead[i], read[i]};
    }
    std::vector<QRect> places;
    places.reserve(tops.size());
    for (const TopLevel* top : tops) {
        places.push_back(shown_.at(top->window).visible);
    }
    return places;
}

} // namespace platform::x11
