#include "platform/x11/WindowColorFill.h"

#include "platform/x11/QtX11Connection.h"

#include <QColor>
#include <QWindow>

#include <xcb/xcb.h>

namespace platform::x11 {

void fillWithColor(QWindow& window, const QColor& color) {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr) {
        return;
    }
    // On Qt's connection, where the window was made, so the change follows its creation.
    const auto id = static_cast<xcb_window_t>(window.winId());
    uint32_t pixel = qPremultiply(color.rgba());
    if (!window.format().hasAlpha()) {
        pixel &= 0x00ffffffU;
    }
    xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXEL, &pixel);
    // A window on screen shows the new colour now; an unmapped one at its next map.
    xcb_clear_area(connection, 0, id, 0, 0, 0, 0);
    xcb_flush(connection);
}

} // namespace platform::x11
