#include "platform/LayerRenderer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

namespace {

using platform::CAGradientLayer;
using platform::CALayer;
using platform::CAShapeLayer;
using platform::CATextLayer;
using platform::CGRect;
using platform::CGSize;

std::shared_ptr<CALayer> plain(CGRect frame, QColor background) {
    auto layer = CALayer::make();
    layer->frame = frame;
    layer->backgroundColor = background;
    return layer;
}

// A tree with every kind of content the renderer draws, some of it reaching past its layer's
// bounds (shadows, strokes, sublayers of a container that does not clip) and some cut to them.
std::shared_ptr<CALayer> everyKindOfLayer() {
    auto root = CALayer::make();
    root->frame = CGRect(0, 0, 400, 300);

    auto rounded = plain(CGRect(20, 20, 150, 100), QColor(40, 120, 200));
    rounded->cornerRadius = 12;
    rounded->borderColor = QColor(Qt::white);
    rounded->borderWidth = 2;
    root->addSublayer(rounded);

    auto gradient = CAGradientLayer::make();
    gradient->frame = CGRect(200, 40, 120, 80);
    gradient->colors = {QColor(Qt::yellow), QColor(200, 0, 80, 120)};
    root->addSublayer(gradient);

    QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.fillRect(0, 0, 8, 16, QColor(0, 160, 60));
        painter.fillRect(8, 4, 8, 8, QColor(240, 240, 240, 180));
    }
    auto image = CALayer::make();
    image->frame = CGRect(60, 180, 64, 48);
    image->contents = picture;
    root->addSublayer(image);

    // A stroked triangle: its mitred tip reaches past half the line width; its shadow past it.
    auto shape = CAShapeLayer::make();
    shape->frame = root->frame;
    QPainterPath triangle;
    triangle.moveTo(250, 150);
    triangle.lineTo(350, 170);
    triangle.lineTo(260, 230);
    triangle.closeSubpath();
    shape->path = triangle;
    shape->fillColor = QColor(255, 140, 0, 200);
    shape->strokeColor = QColor(Qt::white);
    shape->lineWidth = 3;
    shape->shadowColor = QColor(Qt::black);
    shape->shadowOpacity = 0.8f;
    shape->shadowRadius = 4;
    shape->shadowOffset = CGSize(3, -3);
    root->addSublayer(shape);

    auto text = CATextLayer::make();
    text->frame = CGRect(30, 240, 120, 30);
    text->string = "A title longer than its layer";
    text->truncation = platform::CATextTruncation::end;
    text->shadowColor = QColor(Qt::black);
    text->shadowOpacity = 0.5f;
    text->shadowOffset = CGSize(0, -1);
    root->addSublayer(text);

    auto clipping = plain(CGRect(150, 150, 60, 60), QColor(90, 90, 90));
    clipping->masksToBounds = true;
    clipping->cornerRadius = 10;
    clipping->addSublayer(plain(CGRect(-20, -20, 100, 100), QColor(220, 30, 30, 160)));
    root->addSublayer(clipping);

    auto circle = CAShapeLayer::make();
    circle->frame = CGRect(0, 0, 80, 80);
    QPainterPath disc;
    disc.addEllipse(QRectF(0, 0, 80, 80));
    circle->path = disc;
    auto shapeMasked = plain(CGRect(300, 20, 80, 80), QColor(0, 200, 200));
    shapeMasked->mask = circle;
    root->addSublayer(shapeMasked);

    auto imageMasked = plain(CGRect(230, 250, 60, 40), QColor(250, 250, 0));
    imageMasked->mask = plain(CGRect(10, 0, 40, 40), QColor(0, 0, 0, 128));
    root->addSublayer(imageMasked);

    // A container that paints nothing, with a sublayer far outside its own small frame.
    auto container = CALayer::make();
    container->frame = CGRect(10, 10, 5, 5);
    container->addSublayer(plain(CGRect(330, 200, 40, 40), QColor(120, 0, 200)));
    root->addSublayer(container);
    return root;
}

// Painting a rectangle of the surface paints in it exactly what painting the whole tree paints
// there, and nothing outside it.
TEST(LayerRendererTest, ARectanglePaintsWhatTheWholeTreePaintsThere) {
    const std::shared_ptr<CALayer> root = everyKindOfLayer();
    const QImage whole = platform::LayerRenderer::renderImage(*root);
    const QColor untouched(255, 0, 255);
    const QRect cases[] = {
        QRect(0, 0, 400, 300),   // everything
        QRect(240, 140, 40, 40), // the triangle's edge and its stroke
        QRect(352, 160, 12, 80), // past the triangle's tip: its mitre and its shadow only
        QRect(100, 0, 200, 60),  // the gradient and the rounded layer's corner
        QRect(0, 230, 90, 40),   // part of the title and of its shadow
        QRect(160, 90, 50, 60),  // into the clipping layer, not its clipped-away sublayer
        QRect(290, 10, 20, 60),  // the edge of the disc
        QRect(250, 255, 30, 30), // the half-masked layer
        QRect(335, 55, 30, 50),  // the container's far sublayer
        QRect(380, 280, 20, 20), // nothing there
    };
    for (const QRect& rect : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4")
                         .arg(rect.x())
                         .arg(rect.y())
                         .arg(rect.width())
                         .arg(rect.height())
                         .toStdString());
        QImage painted(whole.size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(untouched);
        {
            QPainter painter(&painted);
            painter.setClipRect(rect);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(rect, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            platform::LayerRenderer::render(painter, *root, whole.height(), rect);
        }
        QImage expected(whole.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(untouched);
        {
            QPainter painter(&expected);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(rect.topLeft(), whole, rect);
        }
        EXPECT_EQ(painted, expected);
    }
}

// An image drawn at its own size keeps its pixels, placed on whole device pixels, wherever a
// fraction of a point puts its layer: at the screen's pixel ratio and at twice it.
TEST(LayerRendererTest, AnImageAtItsOwnSizeKeepsItsPixelsAtAFractionOfAPoint) {
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE("pixel ratio " + std::to_string(ratio));
        const int edge = static_cast<int>(8 * ratio);
        QImage picture(edge, edge, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < edge; ++y) {
            for (int x = 0; x < edge; ++x) {
                picture.setPixelColor(x, y, (x + y) % 2 ? QColor(250, 20, 20) : QColor(0, 0, 90));
            }
        }
        picture.setDevicePixelRatio(ratio);
        auto root = CALayer::make();
        root->frame = CGRect(0, 0, 40, 40);
        auto image = CALayer::make();
        image->frame = CGRect(10.3, 20.4, 8, 8);
        image->contents = picture;
        root->addSublayer(image);

        QImage surface(static_cast<int>(40 * ratio), static_cast<int>(40 * ratio),
                       QImage::Format_ARGB32_Premultiplied);
        surface.setDevicePixelRatio(ratio);
        surface.fill(Qt::transparent);
        {
            QPainter painter(&surface);
            platform::LayerRenderer::render(painter, *root, 40);
        }
        // Top-left based: the layer's top edge is 40 - 28.4 points down.
        const QPoint at(static_cast<int>(std::lround(10.3 * ratio)),
                        static_cast<int>(std::lround((40 - 28.4) * ratio)));
        QImage shown = surface.copy(QRect(at, QSize(edge, edge)));
        shown.setDevicePixelRatio(ratio);
        EXPECT_EQ(shown, picture);
    }
}

// A layer cut to rounded bounds: what reaches into a corner is cut round; what keeps out of the
// corners, even reaching past the sides, is cut at the bounds alone.
TEST(LayerRendererTest, RoundedBoundsCutRoundOnlyWhatReachesIntoACorner) {
    struct Case {
        const char* name;
        CGRect content; // in the clipping layer's space
        QPoint corner;  // a pixel in a corner of the clipping layer (top-left based)
        bool cornerPainted;
        QPoint side; // a pixel just inside a side
        bool sidePainted;
    };
    // The clipping layer: 40 x 60 at (10, 10), corners of radius 10; in the image it spans
    // x 10..50 and y 30..90.
    const Case cases[] = {
        {"filling it", CGRect(-5, -5, 50, 70), QPoint(10, 30), false, QPoint(10, 60), true},
        {"a band past both sides", CGRect(-20, 15, 80, 30), QPoint(10, 30), false, QPoint(10, 60),
         true},
        {"a column past top and bottom", CGRect(12, -20, 16, 100), QPoint(10, 30), false,
         QPoint(30, 30), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = CALayer::make();
        root->frame = CGRect(0, 0, 100, 100);
        auto clipping = CALayer::make();
        clipping->frame = CGRect(10, 10, 40, 60);
        clipping->masksToBounds = true;
        clipping->cornerRadius = 10;
        clipping->addSublayer(plain(c.content, QColor(0, 120, 255)));
        root->addSublayer(clipping);
        const QImage image = platform::LayerRenderer::renderImage(*root);
        EXPECT_EQ(qAlpha(image.pixel(c.corner)) == 255, c.cornerPainted) << "corner";
        EXPECT_EQ(qAlpha(image.pixel(c.side)), c.sidePainted ? 255 : 0) << "side";
        // Nothing past the bounds.
        EXPECT_EQ(qAlpha(image.pixel(8, 60)), 0);
        EXPECT_EQ(qAlpha(image.pixel(52, 60)), 0);
        EXPECT_EQ(qAlpha(image.pixel(30, 28)), 0);
        EXPECT_EQ(qAlpha(image.pixel(30, 92)), 0);
    }
}

} // namespace

namespace {

// The shape of a window that shows no translucency (no compositing manager) covers what an image
// inks, not the see-through rest of the image, which would show black there: an empty panel's
// logo stood in a black box. An image over a fill of its own layer covers the whole layer.
TEST(LayerRendererTest, TheCoveredRegionOfAnImageIsWhatItInks) {
    // A logo-like image: an opaque bar across the middle of a transparent picture, at half the
    // size it is drawn at.
    QImage logo(50, 20, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter(&logo).fillRect(QRect(10, 5, 30, 10), Qt::white);
    struct Case {
        const char* name;
        std::optional<QColor> background;
        QRegion covered;
    };
    // The layer lies at (100, 40) in a root 300 high, drawn at 100x40 from the top-left.
    const Case cases[] = {
        {"image alone", std::nullopt, QRegion(120, 230, 60, 20)},
        {"image over a fill", QColor(Qt::black), QRegion(100, 220, 100, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = CALayer::make();
        root->frame = CGRect(0, 0, 400, 300);
        auto image = CALayer::make();
        image->frame = CGRect(100, 40, 100, 40);
        image->contents = logo;
        image->backgroundColor = c.background;
        root->addSublayer(image);
        EXPECT_EQ(platform::LayerRenderer::coveredRegion(*root, 300, nullptr), c.covered);
    }
}

} // namespace
