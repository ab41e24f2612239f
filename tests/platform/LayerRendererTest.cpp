#include "platform/LayerRenderer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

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

} // namespace
