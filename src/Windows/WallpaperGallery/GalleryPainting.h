#pragma once

// Drawing helpers shared by the gallery's painted controls: soft shadows under rounded shapes
// and capsules, and the shapes themselves.

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace GalleryPainting {

// A soft shadow under the rounded rectangle `shape` with corners of `cornerRadius`, in black at
// `opacity`, blurred over `radius` points and moved by `offset`: drawn once per look and size
// (SoftShadow), so a card or a button that repaints copies a picture.
void paintShadow(QPainter& painter, const QRectF& shape, double cornerRadius, double opacity,
                 double radius, QPointF offset);
// The same under the capsule of `shape`.
void paintCapsuleShadow(QPainter& painter, const QRectF& shape, double opacity, double radius,
                        QPointF offset);

QPainterPath capsule(const QRectF& rect);
QPainterPath roundedRect(const QRectF& rect, double radius);

// Scales the painter about the centre of `rect`.
void scaleAbout(QPainter& painter, const QRectF& rect, double scale);

} // namespace GalleryPainting
