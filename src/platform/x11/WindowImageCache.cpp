#include "platform/x11/WindowImageCache.h"

#include "platform/x11/XcbReply.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace platform::x11 {

void WindowImageCache::open(xcb_connection_t* connection) {
    connection_ = connection;
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_damage_id);
    if (extension == nullptr || extension->present == 0) {
        return;
    }
    // The client must say which version it speaks before its first damage request.
    const auto version = takeReply(connection, xcb_damage_query_version_reply,
                                   xcb_damage_query_version(connection, 1, 1), "X11 desktop",
                                   "asking for Damage", 0);
    if (!version) {
        return;
    }
    damageEvent_ = extension->first_event + XCB_DAMAGE_NOTIFY;
}

bool WindowImageCache::take(const xcb_generic_event_t& event) {
    if (!usable() || (event.response_type & 0x7f) != damageEvent_) {
        return false;
    }
    const auto& notify = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
    if (auto window = windowOfDamage_.find(notify.damage); window != windowOfDamage_.end()) {
        Entry& entry = entries_[window->second];
        // The sequence is that of this connection's last request the server had done.
        if (static_cast<int16_t>(notify.sequence - entry.clearedAt) >= 0) {
            entry.stale = true;
        }
    }
    return true;
}

std::optional<QImage> WindowImageCache::find(uint32_t window, QSize windowSize,
                                             QSize fitInto) const {
    const auto it = entries_.find(window);
    if (it == entries_.end() || it->second.stale || it->second.windowSize != windowSize ||
        it->second.fitInto != fitInto || it->second.image.isNull()) {
        return std::nullopt;
    }
    return it->second.image;
}

void WindowImageCache::watch(uint32_t window) {
    if (!usable()) {
        return;
    }
    Entry& entry = entries_[window];
    if (entry.damage == 0) {
        entry.damage = xcb_generate_id(connection_);
        // Reported once until taken: one event for a burst of drawing.
        xcb_damage_create(connection_, entry.damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        windowOfDamage_[entry.damage] = window;
    }
    entry.clearedAt = static_cast<uint16_t>(
        xcb_damage_subtract(connection_, entry.damage, XCB_NONE, XCB_NONE).sequence);
    entry.stale = false;
}

QImage WindowImageCache::keep(uint32_t window, QSize windowSize, QSize fitInto, QImage image) {
    auto it = entries_.find(window);
    if (it == entries_.end()) {
        return image;
    }
    Entry& entry = it->second;
    // Drawn into, yet showing what it showed: a window's frame drawn anew as the focus leaves
    // and comes back. The picture kept stays the one, so the desktop's picture is the same.
    if (entry.windowSize == windowSize && entry.fitInto == fitInto && !entry.image.isNull() &&
        entry.image == image) {
        return entry.image;
    }
    entry.windowSize = windowSize;
    entry.fitInto = fitInto;
    entry.image = std::move(image);
    return entry.image;
}

void WindowImageCache::forget(uint32_t window) {
    auto it = entries_.find(window);
    if (it == entries_.end()) {
        return;
    }
    windowOfDamage_.erase(it->second.damage);
    entries_.erase(it);
}

} // namespace platform::x11
