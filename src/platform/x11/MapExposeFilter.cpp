#include "platform/x11/MapExposeFilter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QtMath>

#include <xcb/xcb.h>

namespace platform::x11 {

namespace {

// A top-level window of ours built of widgets: Qt draws it whole, from its own picture, on every
// exposure it hears of. Windows painted by other means (their own exposure handlers, OpenGL) keep
// every exposure the server sends.
QWindow* widgetWindow(xcb_window_t id) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() != nullptr && window->winId() == id) {
            const bool drawnByWidgets = window->inherits("QWidgetWindow") &&
                                        window->surfaceType() == QSurface::RasterSurface;
            return drawnByWidgets ? window : nullptr;
        }
    }
    return nullptr;
}

} // namespace

MapExposeFilter::MapExposeFilter() {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

MapExposeFilter::~MapExposeFilter() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool MapExposeFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY: {
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (map->event == map->window && widgetWindow(map->window) != nullptr) {
            justMapped_[map->window] = event->full_sequence;
        }
        return false;
    }
    case XCB_EXPOSE: {
        const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
        const auto mapped = justMapped_.find(expose->window);
        if (mapped == justMapped_.end()) {
            return false;
        }
        // Qt draws the window as large as it knows it at the map: an exposure reaching past
        // that is Qt's to handle.
        const QWindow* window = widgetWindow(expose->window);
        const bool ofTheMap =
            mapped->second == event->full_sequence && window != nullptr &&
            QRect(0, 0, qCeil(window->width() * window->devicePixelRatio()),
                  qCeil(window->height() * window->devicePixelRatio()))
                .contains(QRect(expose->x, expose->y, expose->width, expose->height));
        if (!ofTheMap) {
            justMapped_.erase(mapped);
        }
        return ofTheMap;
    }
    case XCB_CONFIGURE_NOTIFY:
        // A new size after the map exposes what Qt has not drawn yet.
        justMapped_.erase(reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window);
        return false;
    case XCB_UNMAP_NOTIFY:
        justMapped_.erase(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
        return false;
    case XCB_DESTROY_NOTIFY:
        justMapped_.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        return false;
    default:
        return false;
    }
}

} // namespace platform::x11
