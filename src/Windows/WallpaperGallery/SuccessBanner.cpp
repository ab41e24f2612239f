/*
 * Measures and paints a capsule holding a symbol and one line of text. The size hint and the
 * painting share the same font and inset constants, so a change to one has to be matched in the
 * other.
 */
#include "Windows/WallpaperGallery/SuccessBanner.h"

#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemColor.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Windows/WallpaperGallery/GalleryPainting.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr double kShadowMargin = 12;
constexpr double kSymbolSize = 14;
constexpr double kSpacing = 8;
constexpr double kHorizontalInset = 16;
constexpr double kVerticalInset = 10;

QFont messageFont() {
    return systemFont(13, QFont::Medium);
}
} // namespace

SuccessBanner::SuccessBanner(QWidget* parent)
    : QWidget(parent) {
    // Clicks pass through to whatever lies under the banner, its shadow margin included.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SuccessBanner::setMessage(const QString& message) {
    message_ = message;
    // A new text needs a new width, so a layout is told before the repaint.
    updateGeometry();
    update();
}

QSize SuccessBanner::sizeHint() const {
    const QFontMetricsF metrics(messageFont());
    // The fixed parts add up to 78, so a text 100 wide asks for 178.
    const double width = kHorizontalInset * 2 + kSymbolSize + kSpacing +
                         metrics.horizontalAdvance(message_) + kShadowMargin * 2;
    const double height =
        kVerticalInset * 2 + std::max(kSymbolSize, metrics.height()) + kShadowMargin * 2;
    return QSizeF(width, height).toSize();
}

void SuccessBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The body sits 3 higher than centred, leaving 9 above and 15 below, because its shadow falls
    // 3 downwards.
    const QRectF body = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin - 3, -kShadowMargin,
                                                -kShadowMargin - 3);
    const QPainterPath shape = GalleryPainting::capsule(body);
    GalleryPainting::paintCapsuleShadow(painter, body, 0.18, 10, {0, 3});
    painter.fillPath(shape, SystemColor(SystemColor::Role::systemGreen).resolve(palette()));
    const QRectF symbol(body.left() + kHorizontalInset, body.center().y() - kSymbolSize / 2,
                        kSymbolSize, kSymbolSize);
    SymbolImage::paint(painter, symbol, "checkmark.circle.fill", Qt::white);
    painter.setPen(Qt::white);
    painter.setFont(messageFont());
    // At the hinted width this box is 16 wider than the text, which becomes the right inset.
    painter.drawText(QRectF(symbol.right() + kSpacing, body.top(),
                            body.right() - symbol.right() - kSpacing, body.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, message_);
}
