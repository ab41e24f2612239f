/*
 * Builds the rounded shapes, shadows and scaling that the gallery's controls paint with. The
 * functions keep no state of their own and work on the painter or rectangle they are given.
 */
#include "Windows/WallpaperGallery/GalleryPainting.h"

#include "Components/SoftShadow.h"

#include <QPainter>

#include <algorithm>

namespace GalleryPainting {

// Draws nothing at zero opacity or below, and limits opacity and radius, so callers may pass
// values from an overshooting spring.
void paintShadow(QPainter& painter, const QRectF& shape, double cornerRadius, double opacity,
                 double radius, QPointF offset) {
    if (opacity <= 0) {
        return;
    }
    QColor color(0, 0, 0);
    color.setAlphaF(static_cast<float>(std::min(opacity, 1.0)));
    SoftShadow(cornerRadius, color, std::max(radius, 0.0), offset).paint(painter, shape.toRect());
}

void paintCapsuleShadow(QPainter& painter, const QRectF& shape, double opacity, double radius,
                        QPointF offset) {
    paintShadow(painter, shape, std::min(shape.width(), shape.height()) / 2, opacity, radius,
                offset);
}

// Half the shorter side rounds the ends fully: 120 by 40 gets a radius of 20.
QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Moves the origin to the centre, scales, and moves back, so the centre stays put. The change
// remains on the painter until the caller restores it.
void scaleAbout(QPainter& painter, const QRectF& rect, double scale) {
    const QPointF centre = rect.center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
}

} // namespace GalleryPainting
