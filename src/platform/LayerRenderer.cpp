#include "platform/LayerRenderer.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// Layer-local bottom-left space to device space: translate by the origin, flip y.
struct Space {
    double originX = 0.0; // device x of the layer's local x = 0
    double originY = 0.0; // device y of the layer's local y = 0 (its bottom edge)

    QTransform transform() const { return QTransform(1, 0, 0, -1, originX, originY); }
    Space child(const CGRect& frame) const {
        return Space{originX + frame.minX(), originY - frame.minY()};
    }
    QRectF deviceRect(const CGRect& local) const {
        return QRectF(originX + local.minX(), originY - local.maxY(), local.width(),
                      local.height());
    }
};

// The part of the device being painted; a layer that paints nothing there is left out.
struct Dirty {
    QRectF rect;
    bool everything = true;

    bool misses(const QRectF& painted) const {
        // Antialiased edges reach into the next pixels.
        return !everything && !rect.intersects(painted.adjusted(-2, -2, 2, 2));
    }
};

std::vector<const CALayer*> paintOrder(const CALayer& layer) {
    std::vector<const CALayer*> order;
    order.reserve(layer.sublayers().size());
    for (const auto& sublayer : layer.sublayers()) {
        order.push_back(sublayer.get());
    }
    std::stable_sort(order.begin(), order.end(), [](const CALayer* a, const CALayer* b) {
        return a->zPosition < b->zPosition;
    });
    return order;
}

QPainterPath roundedBounds(const CGRect& bounds, double radius, uint8_t corners) {
    QPainterPath path;
    radius = std::min({radius, bounds.width() / 2, bounds.height() / 2});
    if (radius <= 0) {
        path.addRect(QRectF(bounds.minX(), bounds.minY(), bounds.width(), bounds.height()));
        return path;
    }
    auto r = [&](CACornerMask corner) {
        return (corners & corner) ? radius : 0.0;
    };
    const double minX = bounds.minX();
    const double minY = bounds.minY();
    const double maxX = bounds.maxX();
    const double maxY = bounds.maxY();
    const double rBL = r(kCALayerMinXMinYCorner);
    const double rBR = r(kCALayerMaxXMinYCorner);
    const double rTL = r(kCALayerMinXMaxYCorner);
    const double rTR = r(kCALayerMaxXMaxYCorner);
    path.moveTo(minX + rBL, minY);
    path.lineTo(maxX - rBR, minY);
    if (rBR > 0) {
        path.quadTo(maxX, minY, maxX, minY + rBR);
    }
    path.lineTo(maxX, maxY - rTR);
    if (rTR > 0) {
        path.quadTo(maxX, maxY, maxX - rTR, maxY);
    }
    path.lineTo(minX + rTL, maxY);
    if (rTL > 0) {
        path.quadTo(minX, maxY, minX, maxY - rTL);
    }
    path.lineTo(minX, minY + rBL);
    if (rBL > 0) {
        path.quadTo(minX, minY, minX + rBL, minY);
    }
    path.closeSubpath();
    return path;
}

Qt::PenCapStyle penCap(CALineCap cap) {
    switch (cap) {
    case CALineCap::round:
        return Qt::RoundCap;
    case CALineCap::square:
        return Qt::SquareCap;
    case CALineCap::butt:
        break;
    }
    return Qt::FlatCap;
}

Qt::PenJoinStyle penJoin(CALineJoin join) {
    switch (join) {
    case CALineJoin::round:
        return Qt::RoundJoin;
    case CALineJoin::bevel:
        return Qt::BevelJoin;
    case CALineJoin::miter:
        break;
    }
    return Qt::MiterJoin;
}

QLinearGradient gradientFor(const CAGradientLayer& layer, const Space& space) {
    const CGRect b = layer.bounds();
    const QPointF start = space.transform().map(QPointF(
        b.minX() + layer.startPoint.x * b.width(), b.minY() + layer.startPoint.y * b.height()));
    const QPointF end = space.transform().map(
        QPointF(b.minX() + layer.endPoint.x * b.width(), b.minY() + layer.endPoint.y * b.height()));
    QLinearGradient gradient(start, end);
    const size_t count = layer.colors.size();
    for (size_t i = 0; i < count; ++i) {
        double at = i < layer.locations.size()
                        ? layer.locations[i]
                        : (count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0);
        gradient.setColorAt(std::clamp(at, 0.0, 1.0), layer.colors[i]);
    }
    return gradient;
}

void paintText(QPainter& painter, const CATextLayer& layer, const Space& space) {
    if (layer.string.empty()) {
        return;
    }
    const QRectF rect = space.deviceRect(layer.bounds());
    QString text = QString::fromStdString(layer.string);
    QFontMetricsF metrics(layer.font);
    if (layer.truncation == CATextTruncation::end) {
        text = metrics.elidedText(text, Qt::ElideRight, rect.width());
    }
    Qt::Alignment align = Qt::AlignVCenter;
    switch (layer.alignment) {
    case CATextAlignment::left:
        align |= Qt::AlignLeft;
        break;
    case CATextAlignment::center:
        align |= Qt::AlignHCenter;
        break;
    case CATextAlignment::right:
        align |= Qt::AlignRight;
        break;
    }
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.setFont(layer.font);
    painter.setClipRect(rect, Qt::IntersectClip);
    if (layer.shadowColor && layer.shadowOpacity > 0) {
        QColor shadow = *layer.shadowColor;
        shadow.setAlphaF(shadow.alphaF() * layer.shadowOpacity);
        painter.setPen(shadow);
        // The offset is in the bottom-left space: a negative y falls below the text.
        painter.drawText(rect.translated(layer.shadowOffset.width, -layer.shadowOffset.height),
                         align | Qt::TextSingleLine, text);
    }
    painter.setPen(layer.foregroundColor);
    painter.drawText(rect, align | Qt::TextSingleLine, text);
    painter.restore();
}

// One pass of a box blur of `half` pixels each side along rows (or columns), on every channel
// of a premultiplied image, so colour and alpha spread together.
void boxBlurPass(QImage& image, int half, bool alongRows) {
    const int lines = alongRows ? image.height() : image.width();
    const int length = alongRows ? image.width() : image.height();
    const int window = 2 * half + 1;
    std::vector<QRgb> line(static_cast<size_t>(length));
    auto pixel = [&](int lineIndex, int at) -> QRgb* {
        return alongRows ? reinterpret_cast<QRgb*>(image.scanLine(lineIndex)) + at
                         : reinterpret_cast<QRgb*>(image.scanLine(at)) + lineIndex;
    };
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < length; ++i) {
            line[static_cast<size_t>(i)] = *pixel(l, i);
        }
        int sum[4] = {0, 0, 0, 0};
        auto take = [&](int i, int sign) {
            if (i < 0 || i >= length) {
                return;
            }
            const QRgb p = line[static_cast<size_t>(i)];
            sum[0] += sign * qAlpha(p);
            sum[1] += sign * qRed(p);
            sum[2] += sign * qGreen(p);
            sum[3] += sign * qBlue(p);
        };
        for (int i = -half; i < half; ++i) {
            take(i, 1);
        }
        for (int i = 0; i < length; ++i) {
            take(i + half, 1);
            *pixel(l, i) =
                qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            take(i - half, -1);
        }
    }
}

// The soft shadow of a shape: its fill and stroke in the shadow colour, blurred (three box passes
// approximate a Gaussian whose spread is about half the radius), drawn at the offset.
void paintShapeShadow(QPainter& painter, const CAShapeLayer& shape, const QPainterPath& path) {
    QColor color = *shape.shadowColor;
    color.setAlphaF(color.alphaF() * std::clamp(shape.shadowOpacity, 0.0f, 1.0f));
    const double radius = std::max(0.0, shape.shadowRadius);
    const double stroke = shape.strokeColor ? shape.lineWidth : 0.0;
    const QRect area = path.boundingRect()
                           .adjusted(-stroke - 2 * radius - 1, -stroke - 2 * radius - 1,
                                     stroke + 2 * radius + 1, stroke + 2 * radius + 1)
                           .toAlignedRect();
    if (area.isEmpty()) {
        return;
    }
    QImage silhouette(area.size(), QImage::Format_ARGB32_Premultiplied);
    silhouette.fill(Qt::transparent);
    {
        QPainter draw(&silhouette);
        draw.setRenderHint(QPainter::Antialiasing);
        draw.translate(-area.topLeft());
        if (shape.fillColor && shape.fillColor->alpha() > 0) {
            draw.fillPath(path, color);
        }
        if (shape.strokeColor && shape.lineWidth > 0) {
            QPen pen(color, shape.lineWidth);
            pen.setCapStyle(penCap(shape.lineCap));
            pen.setJoinStyle(penJoin(shape.lineJoin));
            draw.strokePath(path, pen);
        }
    }
    const int half = static_cast<int>(std::lround(std::sqrt(radius * radius + 1.0) / 2.0));
    if (half > 0) {
        for (int pass = 0; pass < 3; ++pass) {
            boxBlurPass(silhouette, half, true);
            boxBlurPass(silhouette, half, false);
        }
    }
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.drawImage(
        QPointF(area.x() + shape.shadowOffset.width, area.y() - shape.shadowOffset.height),
        silhouette);
    painter.restore();
}

void paintLayer(QPainter& painter, const CALayer& layer, const Space& parent, const Dirty& dirty);

bool drawsInBounds(const CALayer& layer) {
    return (layer.backgroundColor && layer.backgroundColor->alpha() > 0) ||
           !layer.contents.isNull() || dynamic_cast<const CATextLayer*>(&layer) ||
           dynamic_cast<const CAGradientLayer*>(&layer) ||
           (layer.borderColor && layer.borderWidth > 0);
}

// A shape's path with its line around it, in device space; a mitred corner reaches past half the
// line's width.
QRectF strokedPathRect(const CAShapeLayer& shape, const Space& space) {
    const double stroke = shape.strokeColor && shape.lineWidth > 0 ? shape.lineWidth : 0.0;
    return space.transform()
        .map(shape.path)
        .boundingRect()
        .adjusted(-stroke, -stroke, stroke, stroke);
}

// Where the layer's own content (not its sublayers') may paint, in device space.
QRectF ownPaintedRect(const CALayer& layer, const Space& space) {
    QRectF own;
    if (const auto* shape = dynamic_cast<const CAShapeLayer*>(&layer)) {
        own = strokedPathRect(*shape, space);
        if (!own.isEmpty() && shape->shadowColor && shape->shadowOpacity > 0) {
            const double blur = 2 * std::max(0.0, shape->shadowRadius) + 1;
            own |= own.adjusted(-blur, -blur, blur, blur)
                       .translated(shape->shadowOffset.width, -shape->shadowOffset.height);
        }
    }
    if (drawsInBounds(layer)) {
        own |= space.deviceRect(layer.bounds());
    }
    return own;
}

void paintOwnContent(QPainter& painter, const CALayer& layer, const Space& space,
                     const Dirty& dirty) {
    if (dirty.misses(ownPaintedRect(layer, space))) {
        return;
    }
    const CGRect bounds = layer.bounds();
    const QTransform toDevice = space.transform();
    if (layer.backgroundColor && layer.backgroundColor->alpha() > 0) {
        const uint8_t corners = layer.masksToBounds || layer.cornerRadius > 0
                                    ? layer.maskedCorners
                                    : static_cast<uint8_t>(kCALayerAllCorners);
        const QPainterPath shape = roundedBounds(bounds, layer.cornerRadius, corners);
        painter.fillPath(toDevice.map(shape), *layer.backgroundColor);
    }
    if (const auto* gradient = dynamic_cast<const CAGradientLayer*>(&layer)) {
        QPainterPath shape;
        shape.addRect(QRectF(0, 0, bounds.width(), bounds.height()));
        painter.fillPath(toDevice.map(shape), gradientFor(*gradient, space));
    }
    if (!layer.contents.isNull()) {
        painter.save();
        painter.setWorldTransform(QTransform());
        const QRectF target = space.deviceRect(bounds);
        if (target.size() == layer.contents.deviceIndependentSize()) {
            // An image at its own size goes onto whole device pixels: at a fraction of one it
            // would be resampled, which blurs it and, for each image, costs Qt many partly
            // covered spans to fill (a tray of a hundred icons at every change of its panel).
            const qreal ratio = painter.device()->devicePixelRatio();
            painter.drawImage(QPointF(std::round(target.x() * ratio) / ratio,
                                      std::round(target.y() * ratio) / ratio),
                              layer.contents);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, layer.contents);
        }
        painter.restore();
    }
    if (const auto* shape = dynamic_cast<const CAShapeLayer*>(&layer)) {
        QPainterPath path = toDevice.map(shape->path);
        path.setFillRule(shape->fillRule == CAFillRule::evenOdd ? Qt::OddEvenFill
                                                                : Qt::WindingFill);
        if (shape->shadowColor && shape->shadowOpacity > 0) {
            paintShapeShadow(painter, *shape, path);
        }
        if (shape->fillColor && shape->fillColor->alpha() > 0) {
            painter.fillPath(path, *shape->fillColor);
        }
        if (shape->strokeColor && shape->lineWidth > 0) {
            QPen pen(*shape->strokeColor, shape->lineWidth);
            pen.setCapStyle(penCap(shape->lineCap));
            pen.setJoinStyle(penJoin(shape->lineJoin));
            painter.strokePath(path, pen);
        }
    }
    if (const auto* text = dynamic_cast<const CATextLayer*>(&layer)) {
        paintText(painter, *text, space);
    }
    if (layer.borderColor && layer.borderWidth > 0) {
        const double inset = layer.borderWidth / 2;
        const CGRect inner = bounds.insetBy(inset, inset);
        if (!inner.isNull()) {
            painter.strokePath(
                toDevice.map(roundedBounds(inner, std::max(0.0, layer.cornerRadius - inset),
                                           layer.maskedCorners)),
                QPen(*layer.borderColor, layer.borderWidth));
        }
    }
}

void collectBounds(const CALayer& layer, const Space& parent, QRectF& bounds);

// Whether rounding the corners of the layer's bounds would cut anything it paints: whether what
// it paints inside its bounds reaches into a corner's square.
bool cornersCutContent(const CALayer& layer, const Space& space) {
    const CGRect bounds = layer.bounds();
    const double radius =
        layer.maskedCorners == 0
            ? 0.0
            : std::min({layer.cornerRadius, bounds.width() / 2, bounds.height() / 2});
    if (radius <= 0) {
        return false;
    }
    const QRectF device = space.deviceRect(bounds);
    QRectF painted = ownPaintedRect(layer, space);
    for (const auto& sublayer : layer.sublayers()) {
        collectBounds(*sublayer, space, painted);
    }
    painted &= device;
    if (painted.isEmpty()) {
        return false;
    }
    // A rectangle clear of the corner squares lies within the band between the left and right
    // ones or within the band between the top and bottom ones.
    return !device.adjusted(radius, 0, -radius, 0).contains(painted) &&
           !device.adjusted(0, radius, 0, -radius).contains(painted);
}

void paintContentAndSublayers(QPainter& painter, const CALayer& layer, const Space& space,
                              const Dirty& dirty) {
    if (layer.masksToBounds) {
        // A rounded clip is rasterised with its partly covered edges, and slows down all that is
        // painted under it (each of a hundred tray entries, at every change of its panel): where
        // the corners would cut nothing, the rectangle does the same.
        if (cornersCutContent(layer, space)) {
            painter.setClipPath(space.transform().map(roundedBounds(
                                    layer.bounds(), layer.cornerRadius, layer.maskedCorners)),
                                Qt::IntersectClip);
        } else {
            painter.setClipRect(space.deviceRect(layer.bounds()), Qt::IntersectClip);
        }
    }
    paintOwnContent(painter, layer, space, dirty);
    for (const CALayer* sublayer : paintOrder(layer)) {
        paintLayer(painter, *sublayer, space, dirty);
    }
}

void paintLayer(QPainter& painter, const CALayer& layer, const Space& parent, const Dirty& dirty) {
    if (layer.isHidden || layer.opacity <= 0.0f) {
        return;
    }
    const Space space = parent.child(layer.frame);
    // A layer cut to its bounds (or by a mask, which paints within them too) paints nothing
    // outside them, nor do its sublayers.
    const CALayer* mask = layer.mask.get();
    const auto* shapeMask = dynamic_cast<const CAShapeLayer*>(mask);
    if (layer.masksToBounds || (mask && !shapeMask)) {
        if (dirty.misses(space.deviceRect(layer.bounds()))) {
            return;
        }
    } else if (shapeMask && !shapeMask->isHidden) {
        const Space maskSpace = space.child(shapeMask->frame);
        if (dirty.misses(maskSpace.transform().map(shapeMask->path).boundingRect())) {
            return;
        }
    }
    painter.save();
    painter.setOpacity(painter.opacity() * std::clamp(layer.opacity, 0.0f, 1.0f));

    if (shapeMask && !shapeMask->isHidden) {
        // A shape mask lets through what its path fills.
        const Space maskSpace = space.child(shapeMask->frame);
        QPainterPath clip = maskSpace.transform().map(shapeMask->path);
        clip.setFillRule(shapeMask->fillRule == CAFillRule::evenOdd ? Qt::OddEvenFill
                                                                    : Qt::WindingFill);
        painter.setClipPath(clip, Qt::IntersectClip);
        paintContentAndSublayers(painter, layer, space, dirty);
    } else if (mask) {
        // Any other mask: paint the layer apart, then keep only where the mask paints.
        const QRectF area = space.deviceRect(layer.bounds());
        const QRect pixels = area.toAlignedRect();
        if (pixels.isEmpty()) {
            painter.restore();
            return;
        }
        QImage content(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        content.fill(Qt::transparent);
        const Space local{space.originX - pixels.x(), space.originY - pixels.y()};
        const Dirty offscreenDirty{dirty.rect.translated(-pixels.topLeft()), dirty.everything};
        {
            QPainter offscreen(&content);
            offscreen.setRenderHints(painter.renderHints());
            paintContentAndSublayers(offscreen, layer, local, offscreenDirty);
            offscreen.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QImage alpha(pixels.size(), QImage::Format_ARGB32_Premultiplied);
            alpha.fill(Qt::transparent);
            {
                QPainter maskPainter(&alpha);
                maskPainter.setRenderHints(painter.renderHints());
                paintLayer(maskPainter, *mask, local, Dirty{});
            }
            offscreen.drawImage(0, 0, alpha);
        }
        painter.save();
        painter.setWorldTransform(QTransform());
        painter.drawImage(pixels.topLeft(), content);
        painter.restore();
    } else {
        paintContentAndSublayers(painter, layer, space, dirty);
    }
    painter.restore();
}

QRegion pathRegion(const QPainterPath& path, bool evenOdd) {
    QRegion region;
    for (const QPolygonF& polygon : path.toFillPolygons()) {
        const QRegion part(polygon.toPolygon(), evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
        region = evenOdd ? region.xored(part) : region.united(part);
    }
    return region;
}

// The pixels of `rect` that an image drawn over it covers, where the image is see-through in
// places (a logo, an icon): without a compositing manager the window shows black wherever its
// shape reaches and nothing was painted. Pixels at least half opaque count.
QRegion imageRegion(const QImage& image, const QRect& rect) {
    if (!image.hasAlphaChannel() || rect.isEmpty()) {
        return rect;
    }
    const QImage scaled = image.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    QRegion covered;
    for (int y = 0; y < scaled.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
        int start = -1;
        for (int x = 0; x <= scaled.width(); ++x) {
            const bool opaque = x < scaled.width() && qAlpha(line[x]) >= 128;
            if (opaque && start < 0) {
                start = x;
            } else if (!opaque && start >= 0) {
                covered += QRect(rect.x() + start, rect.y() + y, x - start, 1);
                start = -1;
            }
        }
    }
    return covered;
}

// Whether the layer paints nothing in its bounds but its image.
bool drawsImageOnly(const CALayer& layer) {
    return !layer.contents.isNull() &&
           !(layer.backgroundColor && layer.backgroundColor->alpha() > 0) &&
           !dynamic_cast<const CATextLayer*>(&layer) &&
           !dynamic_cast<const CAGradientLayer*>(&layer) &&
           !(layer.borderColor && layer.borderWidth > 0);
}

void collectRegion(const CALayer& layer, const Space& parent, const CALayer* skip,
                   QRegion& region) {
    if (layer.isHidden || layer.opacity <= 0.0f || &layer == skip) {
        return;
    }
    const Space space = parent.child(layer.frame);
    QRegion own;
    const bool draws = drawsInBounds(layer);
    if (const auto* shape = dynamic_cast<const CAShapeLayer*>(&layer)) {
        const QPainterPath path = space.transform().map(shape->path);
        if (shape->fillColor && shape->fillColor->alpha() > 0) {
            own += pathRegion(path, shape->fillRule == CAFillRule::evenOdd);
        }
        if (shape->strokeColor && shape->lineWidth > 0) {
            QPainterPathStroker stroker;
            stroker.setWidth(shape->lineWidth + 1.0);
            own += pathRegion(stroker.createStroke(path), false);
        }
    } else if (draws) {
        const QRect rect = space.deviceRect(layer.bounds()).toAlignedRect();
        own += drawsImageOnly(layer) ? imageRegion(layer.contents, rect) : QRegion(rect);
    }
    for (const auto& sublayer : layer.sublayers()) {
        collectRegion(*sublayer, space, skip, own);
    }
    if (const auto* mask = dynamic_cast<const CAShapeLayer*>(layer.mask.get())) {
        const Space maskSpace = space.child(mask->frame);
        own &= pathRegion(maskSpace.transform().map(mask->path),
                          mask->fillRule == CAFillRule::evenOdd);
    }
    region += own;
}

void collectBounds(const CALayer& layer, const Space& parent, QRectF& bounds) {
    if (layer.isHidden || layer.opacity <= 0.0f) {
        return;
    }
    const Space space = parent.child(layer.frame);
    QRectF own;
    if (const auto* shape = dynamic_cast<const CAShapeLayer*>(&layer)) {
        own = strokedPathRect(*shape, space);
    }
    // A container paints nothing of its own, however large its frame.
    if (drawsInBounds(layer)) {
        own |= space.deviceRect(layer.bounds());
    }
    if (!own.isEmpty() && layer.shadowColor && layer.shadowOpacity > 0) {
        // The shadow is offset (up is positive in the layer's space) and blurred.
        const double blur = 2 * layer.shadowRadius;
        own |= own.translated(layer.shadowOffset.width, -layer.shadowOffset.height)
                   .adjusted(-blur, -blur, blur, blur);
    }
    bounds |= own;
    for (const auto& sublayer : layer.sublayers()) {
        collectBounds(*sublayer, space, bounds);
    }
}

} // namespace

void LayerRenderer::render(QPainter& painter, const CALayer& root, double height) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintLayer(painter, root, Space{0.0, height}, Dirty{});
}

void LayerRenderer::render(QPainter& painter, const CALayer& root, double height,
                           const QRect& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintLayer(painter, root, Space{0.0, height}, Dirty{QRectF(rect), false});
}

QImage LayerRenderer::renderImage(const CALayer& root) {
    const QSize size(std::max(1, static_cast<int>(std::ceil(root.frame.width()))),
                     std::max(1, static_cast<int>(std::ceil(root.frame.height()))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The root paints at the image's origin, wherever its frame lies.
    paintLayer(painter, root, Space{-root.frame.minX(), size.height() + root.frame.minY()},
               Dirty{});
    return image;
}

QRegion LayerRenderer::coveredRegion(const CALayer& root, double height, const CALayer* skip) {
    QRegion region;
    collectRegion(root, Space{0.0, height}, skip, region);
    return region;
}

QRect LayerRenderer::paintedBounds(const CALayer& layer, double height) {
    std::vector<const CALayer*> ancestors;
    for (const CALayer* above = layer.superlayer(); above != nullptr; above = above->superlayer()) {
        if (above->isHidden || above->opacity <= 0.0f) {
            return {};
        }
        ancestors.push_back(above);
    }
    Space space{0.0, height};
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        space = space.child((*it)->frame);
    }
    QRectF bounds;
    collectBounds(layer, space, bounds);
    if (bounds.isEmpty()) {
        return {};
    }
    // Antialiased edges reach into the next pixel.
    return bounds.toAlignedRect().adjusted(-1, -1, 1, 1);
}

} // namespace platform
