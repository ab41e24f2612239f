#pragma once

// Drawing helpers shared by the gallery's painted controls: soft shadows under rounded shapes
// and capsules.

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace GalleryPainting {

// A soft shadow of `shape` in black at `opacity`, spread over `radius` points and moved by
// `offset`: a few widening translucent outlines, cheap enough for every card of a grid.
void paintShadow(QPainter& painter, const QPainterPath& shape, double opacity, double radius,
                 QPointF offset);

QPainterPath capsule(const QRectF& rect);
QPainterPath roundedRect(const QRectF& rect, double radius);

// Scales the painter about the centre of `rect`.
void scaleAbout(QPainter& painter, const QRectF& rect, double scale);

} // namespace GalleryPainting
