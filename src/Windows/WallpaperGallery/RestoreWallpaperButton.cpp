/*
 * Draws a capsule with a symbol and a label, sized to fit that label. Measuring and painting each
 * spell out the same paddings and share one font, so a change to either has to be made in both.
 * Clicks come out through QAbstractButton's own signals; nothing here restores a wallpaper.
 */
#include "Windows/WallpaperGallery/RestoreWallpaperButton.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Windows/WallpaperGallery/GalleryPainting.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
// Room kept on every side for the shadow, since a widget cannot paint outside its own rectangle.
constexpr double kShadowMargin = 12;
constexpr double kSymbolSize = 14;
const char* const kText = "Restore Wallpaper";

QFont labelFont() {
    return systemFont(13, QFont::DemiBold);
}
} // namespace

RestoreWallpaperButton::RestoreWallpaperButton(QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Painting uses kText directly, so this text serves what reads the button's property, such as
    // accessibility.
    setText(kText);
    conditionalHelp(this, "Restores the workspace's previous wallpaper. Undo the most recent "
                          "wallpaper change.");
}

QSize RestoreWallpaperButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const double width = 14 * 2 + kSymbolSize + 8 + metrics.horizontalAdvance(kText);
    const double height = 10 * 2 + std::max(kSymbolSize, metrics.height());
    return QSizeF(width + kShadowMargin * 2, height + kShadowMargin * 2).toSize();
}

void RestoreWallpaperButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body =
        QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    const QPainterPath shape = GalleryPainting::capsule(body);
    GalleryPainting::paintCapsuleShadow(painter, body, 0.16, 8, {0, 3});
    QColor accent = DesignSystem::Colors::accent().resolve(palette());
    accent.setAlphaF(0.92F);
    painter.fillPath(shape, accent);
    const QRectF symbol(body.left() + 14, body.center().y() - kSymbolSize / 2, kSymbolSize,
                        kSymbolSize);
    SymbolImage::paint(painter, symbol, "arrow.uturn.backward.circle.fill", Qt::white);
    painter.setPen(Qt::white);
    painter.setFont(labelFont());
    // The symbol spans x 26 to 40, so the label starts at 48. The rectangle runs past the capsule,
    // but the left-aligned text ends 14 before its edge.
    painter.drawText(QRectF(symbol.right() + 8, body.top(), body.width(), body.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, kText);
}
