// The picture of a view's still decoration: drawn at the painter's pixel density, so on a screen
// of twice the density it lands pixel on pixel as the drawing itself would; drawn again for
// another density, size or key, and copied otherwise.

#include "Components/DecorationCache.h"

#include "Components/ComponentTest.h"
#include "support/ImageDifference.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace quorvane::testing {
namespace {

class DecorationCacheTest : public ComponentTest {};

// A rounded panel like the Explorer's, with an edge that does not fall on a pixel.
void drawPanel(QPainter& painter, const QSize& size, const QColor& fill) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.25, 0.25, -0.25, -0.25),
                            12, 12);
}

QImage backdrop(const QSize& size, qreal ratio) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(236, 236, 236));
    return image;
}

TEST_F(DecorationCacheTest, ThePictureLandsPixelOnPixelAtEachDensity) {
    const QSize size(301, 157);
    const QColor fill(255, 255, 255, 200);
    DecorationCache cache;
    int expectedRebuilds = 0;
    for (const qreal ratio : {1.0, 2.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage direct = backdrop(size, ratio);
        {
            QPainter painter(&direct);
            drawPanel(painter, size, fill);
        }
        for (int paint = 0; paint < 2; ++paint) {
            QImage cached = backdrop(size, ratio);
            QPainter painter(&cached);
            cache.paint(painter, size, {DecorationCache::keyOf(fill)},
                        [&](QPainter& picture) { drawPanel(picture, size, fill); });
            painter.end();
            // One antialiased fill: its copy is the drawing itself; a picture at another
            // density, copied scaled, would differ all along the edge.
            EXPECT_EQ(largestDifference(cached, direct), 0);
        }
        // Each change of density draws the picture once, the second paint copies it.
        EXPECT_EQ(cache.rebuilds(), ++expectedRebuilds);
    }
}

TEST_F(DecorationCacheTest, AnotherSizeOrKeyDrawsThePictureAgain) {
    DecorationCache cache;
    int draws = 0;
    const auto paint = [&](const QSize& size, const QColor& fill) {
        QImage image = backdrop(size.expandedTo({1, 1}), 1);
        QPainter painter(&image);
        cache.paint(painter, size, {DecorationCache::keyOf(fill), 7}, [&](QPainter& picture) {
            ++draws;
            drawPanel(picture, size, fill);
        });
        painter.end();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    const QColor white(Qt::white);
    const QColor dark(40, 40, 40);
    EXPECT_EQ(paint({200, 100}, white), white);
    EXPECT_EQ(paint({200, 100}, white), white);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(paint({200, 120}, white), white);
    EXPECT_EQ(draws, 2);
    // A stale picture would keep the light fill.
    EXPECT_EQ(paint({200, 120}, dark), dark);
    EXPECT_EQ(draws, 3);
    EXPECT_EQ(cache.rebuilds(), 3);
    // Nothing to draw in an empty area.
    paint({0, 120}, dark);
    EXPECT_EQ(draws, 3);
}

} // namespace
} // namespace quorvane::testing
