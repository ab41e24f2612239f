#include "Components/DecorationCache.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

void DecorationCache::paint(QPainter& painter, const QSize& size, const Key& key,
                            const std::function<void(QPainter&)>& draw) {
    if (size.isEmpty()) {
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (picture_.isNull() || size != size_ || ratio != ratio_ || key != key_) {
        // At the device's density, so the copy lands pixel on pixel with no scaling.
        picture_ = QPixmap(static_cast<int>(std::ceil(size.width() * ratio)),
                           static_cast<int>(std::ceil(size.height() * ratio)));
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter drawing(&picture_);
        draw(drawing);
        drawing.end();
        size_ = size;
        ratio_ = ratio;
        key_ = key;
        ++rebuilds_;
    }
    painter.drawPixmap(QPointF(0, 0), picture_);
}
