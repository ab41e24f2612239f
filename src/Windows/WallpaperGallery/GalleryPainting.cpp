#include "Windows/WallpaperGallery/GalleryPainting.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace GalleryPainting {

void paintShadow(QPainter& painter, const QPainterPath& shape, double opacity, double radius,
                 QPointF offset) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(offset);
    const int steps = std::max(2, static_cast<int>(std::ceil(radius / 2)));
    for (int i = steps; i >= 1; --i) {
        const double spread = radius * i / steps;
        QColor color(0, 0, 0);
        color.setAlphaF(static_cast<float>(std::clamp(opacity * 1.6 / steps, 0.0, 1.0)));
        painter.setPen(QPen(color, spread, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    painter.restore();
}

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

void scaleAbout(QPainter& painter, const QRectF& rect, double scale) {
    const QPointF centre = rect.center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
}

} // namespace GalleryPainting
