#pragma once

// The pictures of other programs' windows as the X11 desktop last read them, each kept until the
// window's contents change. The Explorer pictures the whole desktop each time it is shown: read
// anew, every window's pixels would cross the connection (and be scaled by the server) at every
// showing, a cost that grows with the windows open although few of them changed in between.
// The Damage extension tells which did: a window drawn into since its picture was read (or
// resized, or mapped anew) is read again, the others are answered from here. Without Damage
// nothing is kept and every read goes to the server, as before.
//
// Keyed by the window read (a window manager's frame) and by what the caller asked for: the
// window's size as the desktop knows it and the size to fit into. Used under the desktop's lock,
// on its connection; like the desktop's other insides it includes XCB.

#include <QImage>
#include <QSize>

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <optional>

namespace platform::x11 {

class WindowImageCache {
public:
    // Asks the server for Damage; without it the cache stays unusable.
    void open(xcb_connection_t* connection);
    bool usable() const { return damageEvent_ != 0; }

    // True when `event` is a damage report: the window's picture is stale from now on, and
    // further changes report again once it is read anew.
    bool take(const xcb_generic_event_t& event);

    // The kept picture, when the window has not changed since it was read for the same sizes.
    std::optional<QImage> find(uint32_t window, QSize windowSize, QSize fitInto) const;

    // Before a read of `window`: from now on its changes are reported, so a change during the
    // read makes the picture stale again rather than lost.
    void watch(uint32_t window);
    // After the read: keeps what was read, and answers the picture to use: the one kept before
    // when the read shows the same pixels.
    QImage keep(uint32_t window, QSize windowSize, QSize fitInto, QImage image);

    // The window is gone (the server frees its damage record with it).
    void forget(uint32_t window);

    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        uint32_t damage = 0;
        // The request that last cleared the window's damage: a report made before the server
        // came to it (the whole window is reported at once when the damage record is made) is
        // of changes the read after it already shows.
        uint16_t clearedAt = 0;
        bool stale = true;
        QSize windowSize;
        QSize fitInto;
        QImage image;
    };

    xcb_connection_t* connection_ = nullptr;
    uint8_t damageEvent_ = 0;
    std::map<uint32_t, Entry> entries_;
    std::map<uint32_t, uint32_t> windowOfDamage_;
};

} // namespace platform::x11
