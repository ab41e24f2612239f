#pragma once

// Qt lays out and places the program's windows in device-independent pixels: on X11, the root
// window's pixels divided by the scale of the screen they are on (QT_SCALE_FACTOR, or Xft.dpi
// as a desktop set to scale 2 writes it), counted from that screen's own corner, which keeps its
// place. The X server speaks of root pixels only: other programs' windows, the pointer, presses,
// window pictures. Every conversion between the two goes through here, so that the panels, the
// windows put into them, the layer, the hit-tests and the saved places agree at any scale.

#include <QPointF>
#include <QRectF>

#include <vector>

namespace platform::x11 {

class RootSpace {
public:
    struct Screen {
        QRectF root; // in root pixels
        QRectF qt;   // in Qt's global space
        double scale = 1;
    };

    // Both spaces the same (scale 1 everywhere).
    RootSpace() = default;
    explicit RootSpace(std::vector<Screen> screens);

    // Qt's screens when Qt shows its windows on the X server (the xcb platform); the same
    // space otherwise (the offscreen platform). Main thread: Qt's screens live there.
    static RootSpace ofQtScreens();

    // A point goes by the screen it lies on (the nearest one when it lies on none); a
    // rectangle by the screen of its centre, as Qt places a window by the screen it is on.
    QPointF toQt(QPointF root) const;
    QRectF toQt(const QRectF& root) const;
    QPointF toRoot(QPointF qt) const;
    QRectF toRoot(const QRectF& qt) const;

private:
    const Screen* screenAt(QPointF point, bool inRoot) const;

    std::vector<Screen> screens_;
};

} // namespace platform::x11
