#pragma once

// Spares the X server and the compositor a second copy of a window's first picture. Qt takes
// the map of one of its windows as an exposure of the whole window and draws it then; the
// exposures the server sends for the same map reach Qt a moment later, and Qt copies its whole
// picture to the server once more, which the compositor draws again. A window of ours built of
// widgets (the Explorer, the dialogs, the panels' chrome) and mapped whole is drawn at its map
// anyway, so the server's exposures that came of the map alone, before any request of ours
// after it, are left out. Any later exposure (a resize, a window moved away without a
// compositor) still reaches Qt.

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <unordered_map>

namespace platform::x11 {

class MapExposeFilter : public QAbstractNativeEventFilter {
public:
    // Installs itself on the running application, whose windows are on X11.
    MapExposeFilter();
    ~MapExposeFilter() override;
    MapExposeFilter(const MapExposeFilter&) = delete;
    MapExposeFilter& operator=(const MapExposeFilter&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // Our widget windows just mapped, by window, with the full sequence number of their map's
    // notification: exposures with the same number came of that map.
    std::unordered_map<uint32_t, uint32_t> justMapped_;
};

} // namespace platform::x11
