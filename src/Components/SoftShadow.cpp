/*
 * Paints a shadow from a picture kept in QPixmapCache. On a miss, paint() draws the offset shape
 * as an alpha mask, blurs it, tints it, cuts out the shape's own area and stores the result.
 * reach() sets the margin around the shape for both paint() and area(), so the picture and the
 * area to repaint stay in agreement.
 */
#include "Components/SoftShadow.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One pass of a box blur of `radius` along rows (`step` 1) or columns (`step` = stride) of an
// 8-bit alpha plane.
void softShadowBoxPass(std::vector<int>& plane, int lines, int length, int lineStep, int step,
                       int radius) {
    // The line is copied first because results overwrite the plane while the running sum still
    // needs the original values behind the current position.
    std::vector<int> line(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        const int base = l * lineStep;
        for (int i = 0; i < length; ++i) {
            line[static_cast<size_t>(i)] = plane[static_cast<size_t>(base + i * step)];
        }
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            // Samples beyond the ends count as zero but the divisor stays the full window, so
            // coverage fades out towards the edges.
            sum += (i >= 0 && i < length) ? line[static_cast<size_t>(i)] : 0;
        }
        for (int i = 0; i < length; ++i) {
            plane[static_cast<size_t>(base + i * step)] = sum / window;
            const int out = i - radius;
            const int in = i + radius + 1;
            sum -= (out >= 0) ? line[static_cast<size_t>(out)] : 0;
            sum += (in < length) ? line[static_cast<size_t>(in)] : 0;
        }
    }
}

// A Gaussian blur of standard deviation `sigma` as three box blurs in each direction.
void softShadowBlur(std::vector<int>& plane, int width, int height, double sigma) {
    if (sigma <= 0) {
        return;
    }
    // Box widths whose three passes give the wanted deviation.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    // Widths must be odd so that a box has a middle sample; an even floor such as 8 becomes 7.
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    // Counts the passes that use the smaller width. For sigma 4, ideal is about 8.06, lower 7,
    // upper 9 and m rounds from 1.5 to 2, so the widths are 7, 7 and 9 with radii 3, 3 and 4.
    const double m = std::round((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) /
                                (-4.0 * lower - 4.0));
    for (int pass = 0; pass < 3; ++pass) {
        const int radius = ((pass < m) ? lower : upper) / 2;
        softShadowBoxPass(plane, height, width, width, 1, radius);
        softShadowBoxPass(plane, width, height, 1, width, radius);
    }
}

} // namespace

SoftShadow::SoftShadow(double cornerRadius, QColor color, double blurRadius, QPointF offset)
    : cornerRadius_(cornerRadius)
    , color_(color)
    , blurRadius_(blurRadius)
    , offset_(offset) {}

QMargins SoftShadow::reach() const {
    // paint() blurs with half of blurRadius_ as the deviation, so 1.5 times the radius leaves room
    // for three deviations. Radius 8 with offset (0, 2) gives 12 at the sides and 14 above and
    // below.
    const int blur = static_cast<int>(std::ceil(blurRadius_ * 1.5));
    const int dx = static_cast<int>(std::ceil(std::abs(offset_.x())));
    const int dy = static_cast<int>(std::ceil(std::abs(offset_.y())));
    return {blur + dx, blur + dy, blur + dx, blur + dy};
}

QRect SoftShadow::area(const QRect& shape) const {
    return shape.marginsAdded(reach());
}

void SoftShadow::paint(QPainter& painter, const QRect& shape) const {
    if (shape.isEmpty() || color_.alpha() == 0) {
        return;
    }
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QMargins margins = reach();
    // The key names each input that affects the pixels, but not the position, so equal shapes in
    // different places share one picture. A new input to the look must be added here, or stale
    // pictures would be reused.
    const QString key = QStringLiteral("SoftShadow:%1x%2:%3:%4:%5:%6,%7:%8")
                            .arg(shape.width())
                            .arg(shape.height())
                            .arg(cornerRadius_)
                            .arg(color_.rgba())
                            .arg(blurRadius_)
                            .arg(offset_.x())
                            .arg(offset_.y())
                            .arg(ratio);
    QPixmap shadow;
    if (!QPixmapCache::find(key, &shadow)) {
        const QSize size = shape.size().grownBy(margins) * ratio;
        QImage mask(size, QImage::Format_Alpha8);
        mask.fill(0);
        const QRectF inside(QPointF(margins.left(), margins.top()) * ratio,
                            QSizeF(shape.size()) * ratio);
        {
            // The inner block ends this painter before the mask's pixels are read.
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRoundedRect(inside.translated(offset_ * ratio), cornerRadius_ * ratio,
                              cornerRadius_ * ratio);
        }
        std::vector<int> plane(static_cast<size_t>(size.width()) * size.height());
        // Copied row by row because QImage may pad its scan lines, while the plane is packed
        // without gaps.
        for (int y = 0; y < size.height(); ++y) {
            const uchar* row = mask.constScanLine(y);
            std::copy(row, row + size.width(),
                      plane.begin() + static_cast<ptrdiff_t>(y) * size.width());
        }
        softShadowBlur(plane, size.width(), size.height(), blurRadius_ * ratio / 2.0);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const int coverage = plane[static_cast<size_t>(y) * size.width() + x];
                // Coverage scales the colour's alpha: coverage 128 with alpha 100 gives 50. The
                // channels are then scaled by that result, as the premultiplied format requires.
                const int a = coverage * color_.alpha() / 255;
                row[x] = qRgba(color_.red() * a / 255, color_.green() * a / 255,
                               color_.blue() * a / 255, a);
            }
        }
        {
            // The shape covers its own area; what lies under it stays clear.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            // Uses the shape's place without the offset, unlike the mask, so the cut lies exactly
            // under the shape.
            p.drawRoundedRect(inside, cornerRadius_ * ratio, cornerRadius_ * ratio);
        }
        // Marks the picture as device pixels, so that drawPixmap() shows it at its logical size.
        image.setDevicePixelRatio(ratio);
        shadow = QPixmap::fromImage(std::move(image));
        // The cache may refuse or later drop the picture; this paint draws from the local copy
        // either way.
        QPixmapCache::insert(key, shadow);
    }
    painter.drawPixmap(shape.topLeft() - QPoint(margins.left(), margins.top()), shadow);
}
