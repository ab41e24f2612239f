#include "Components/ScaleOpacityEffect.h"

#include <QPainter>

#include <algorithm>

ScaleOpacityEffect::ScaleOpacityEffect(QObject* parent)
    : QGraphicsEffect(parent) {}

void ScaleOpacityEffect::set(double scale, double opacity) {
    if (scale == scale_ && opacity == opacity_) {
        return;
    }
    const bool grows = std::max(scale, scale_) > 1.0;
    scale_ = scale;
    opacity_ = opacity;
    if (grows) {
        updateBoundingRect();
    }
    update();
}

QRectF ScaleOpacityEffect::boundingRectFor(const QRectF& rect) const {
    if (scale_ <= 1.0) {
        return rect;
    }
    const double dx = rect.width() * (scale_ - 1.0) / 2.0;
    const double dy = rect.height() * (scale_ - 1.0) / 2.0;
    // A pixel more for the smoothed edge.
    return rect.adjusted(-dx - 1, -dy - 1, dx + 1, dy + 1);
}

void ScaleOpacityEffect::draw(QPainter* painter) {
    if (opacity_ <= 0.0 || scale_ <= 0.0) {
        return;
    }
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setOpacity(painter->opacity() * opacity_);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = bounds.center();
    painter->translate(centre);
    painter->scale(scale_, scale_);
    painter->translate(-centre);
    painter->drawPixmap(offset, picture);
    painter->restore();
}
