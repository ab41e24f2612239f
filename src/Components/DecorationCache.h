#pragma once

// The picture of a view's still decoration (a rounded panel with its outline, a gradient, a
// shadow), drawn once and then copied on each paint. Qt repaints a window's every view each time
// the window is shown, and its raster engine splits each large antialiased fill over its thread
// pool and waits for it, so on a busy machine a panel's outline alone could hold up the first
// frame after a show. The picture is drawn again only when what it shows changes: the view's
// size, the density of the screen, or the key its owner derives from the colours and states it
// draws with.
//
// The copy shows what the drawing itself shows, but for a step of one in 255 in a channel of a
// few pixels of antialiased edges: Qt rounds a blend onto a clear picture and then onto the view
// a little differently from a blend onto the view.

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QSize>

#include <functional>
#include <vector>

class QPainter;

class DecorationCache {
public:
    // Everything besides the size that the picture depends on.
    using Key = std::vector<quint64>;

    static quint64 keyOf(const QColor& color) { return quint64(color.rgba64()); }
    static quint64 keyOf(const QPoint& point) {
        return quint64(quint32(point.x())) << 32 | quint32(point.y());
    }
    static quint64 keyOf(const QSize& size) { return keyOf(QPoint(size.width(), size.height())); }

    // Paints the picture of a view of `size` at the painter's origin, drawn by `draw` (in the
    // view's coordinates, onto a clear picture at the painter's pixel density) when the cached
    // one shows something else.
    void paint(QPainter& painter, const QSize& size, const Key& key,
               const std::function<void(QPainter&)>& draw);

    // How often the picture was drawn: a paint of an unchanged view draws nothing anew.
    int rebuilds() const { return rebuilds_; }

private:
    QPixmap picture_;
    QSize size_;
    qreal ratio_ = 0;
    Key key_;
    int rebuilds_ = 0;
};
