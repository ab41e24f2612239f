#include "Components/ScaleOpacityEffect.h"

#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

// The part of `view` that the painter reaches, in the view's coordinates before the effect scales
// it about its centre: the paint's own clip, which for a view in a scroll area is its visible
// part. Unknown (a paint without a clip): all of the view.
QRect reachedPart(const QPainter& painter, const QWidget& view, double scale) {
    const QRect whole = view.rect();
    const QPaintEngine* engine = painter.paintEngine();
    const QRegion clip = engine != nullptr ? engine->systemClip() : QRegion();
    bool invertible = false;
    const QTransform toView = painter.deviceTransform().inverted(&invertible);
    if (clip.isEmpty() || !invertible) {
        return whole;
    }
    QRectF reached = toView.mapRect(QRectF(clip.boundingRect()));
    if (painter.hasClipping()) {
        reached &= painter.clipBoundingRect();
    }
    const QPointF centre = QRectF(whole).center();
    reached = QRectF(centre + (reached.topLeft() - centre) / scale,
                     centre + (reached.bottomRight() - centre) / scale);
    // A pixel more each side for the smoothed edges of a scaled picture.
    return reached.toAlignedRect().adjusted(-1, -1, 1, 1) & whole;
}

} // namespace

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
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    QPoint offset;
    QPixmap picture;
    auto* view = qobject_cast<QWidget*>(parent());
    if (view != nullptr && view->graphicsEffect() == this) {
        // A long view (a message body) would otherwise be drawn whole into the picture, every
        // frame of its fade, where a screenful of it shows.
        const QRect part = reachedPart(*painter, *view, scale_);
        if (part.isEmpty()) {
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatioF();
        picture = QPixmap(part.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        view->render(&picture, QPoint(), QRegion(part), QWidget::DrawChildren);
        offset = part.topLeft();
    } else {
        picture = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
    }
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
