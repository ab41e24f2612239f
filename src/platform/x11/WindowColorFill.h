#pragma once

// Has the X server fill one of our windows with one colour by itself, as the window's background
// pixel: it paints it whenever the window is mapped or exposed, so the program sends no image.
// A full-screen window that shows nothing but a tint would otherwise send the whole screen's
// pixels on every showing (Qt puts its backing store at least twice after each map). Nothing off
// X11.

class QColor;
class QWindow;

namespace platform::x11 {

// `color` may be translucent: on a window with an alpha channel it is stored premultiplied, as
// Qt paints such windows; on one without, its premultiplied colour is what shows.
void fillWithColor(QWindow& window, const QColor& color);

} // namespace platform::x11
