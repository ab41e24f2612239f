#include "Windows/Workspaces/WorkspacePainting.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace WorkspacePainting {

QColor faded(const SystemColor& color, double opacity, const QPalette& palette) {
    return faded(color.resolve(palette), opacity);
}

QColor faded(const QColor& color, double opacity) {
    QColor out = color;
    out.setAlphaF(std::clamp(color.alphaF() * opacity, 0.0, 1.0));
    return out;
}

void roundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                 const QColor& stroke, double strokeWidth) {
    // The stroke lies inside the rectangle, so it is never clipped by the widget's edge.
    const double inset = strokeWidth > 0 ? strokeWidth / 2 : 0;
    const QRectF shape = rect.adjusted(inset, inset, -inset, -inset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, radius, radius);
    if (strokeWidth > 0 && stroke.alpha() > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(stroke, strokeWidth));
        painter.drawRoundedRect(shape, radius, radius);
    }
    painter.restore();
}

void roundedRectRows(QPainter& painter, const QRectF& rect, const QRect& exposed, double radius,
                     const QColor& fill, const QColor& stroke, double strokeWidth) {
    // Cut the shape a little beyond the exposed rows: the corners of the cut lie outside them, and
    // within them each row is drawn as in the whole shape.
    const double reach = radius + strokeWidth + 2;
    QRectF part = rect;
    part.setTop(std::max(rect.top(), exposed.top() - reach));
    part.setBottom(std::min(rect.bottom(), exposed.bottom() + 1 + reach));
    if (part.height() <= 0) {
        return;
    }
    painter.save();
    painter.setClipRect(QRect(static_cast<int>(std::floor(rect.left())), exposed.top(),
                              static_cast<int>(std::ceil(rect.width())) + 1, exposed.height()),
                        Qt::IntersectClip);
    roundedRect(painter, part, radius, fill, stroke, strokeWidth);
    painter.restore();
}

void capsule(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& stroke,
             double strokeWidth) {
    roundedRect(painter, rect, std::min(rect.width(), rect.height()) / 2, fill, stroke,
                strokeWidth);
}

} // namespace WorkspacePainting
