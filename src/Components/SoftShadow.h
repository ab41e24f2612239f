#pragma once

// The soft shadow of a rounded rectangle, painted beneath the shape (by a parent before its
// children, or by the view itself within a margin around its shape): blurred once per look and
// size and then reused, so a panel, a card or a button with a shadow costs a picture copy per
// paint rather than a blur, and its parent can still scroll by moving painted pixels (no
// graphics effect on the way). The blur runs on the painting thread alone; a shadow built from
// wide antialiased strokes instead had Qt's raster engine split every fill over its thread pool
// and wait for it.

#include <QColor>
#include <QMargins>
#include <QPointF>
#include <QRect>

class QPainter;

class SoftShadow {
public:
    SoftShadow(double cornerRadius, QColor color, double blurRadius, QPointF offset);

    // Paints the shadow of the shape at `shape` (in the painter's coordinates). The shape's own
    // area is left clear, so a shape that is not opaque shows no shadow through it.
    void paint(QPainter& painter, const QRect& shape) const;
    // The area the shadow of `shape` covers: what to repaint when it appears or goes.
    QRect area(const QRect& shape) const;

private:
    QMargins reach() const;

    double cornerRadius_;
    QColor color_;
    double blurRadius_;
    QPointF offset_;
};
