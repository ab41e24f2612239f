#include "Windows/WallpaperGallery/AddWallpaperCard.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Windows/WallpaperGallery/GalleryPainting.h"
#include "Windows/WallpaperGallery/WallpaperCard.h"

#include <QLinearGradient>
#include <QPainter>

AddWallpaperCard::AddWallpaperCard(std::function<void()> onAddWallpaper, double cardWidth,
                                   QWidget* parent)
    : QAbstractButton(parent)
    , onAddWallpaper_(std::move(onAddWallpaper))
    , cardWidth_(cardWidth) {
    setCursor(Qt::PointingHandCursor);
    conditionalHelp(this,
                    "Adds images to the wallpaper gallery. Select images from your computer.");
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onAddWallpaper_) {
            onAddWallpaper_();
        }
    });
}

QSize AddWallpaperCard::sizeHint() const {
    return QSizeF(cardWidth_, cardWidth_ / WallpaperCard::kAspectRatio).toSize();
}

QRectF AddWallpaperCard::faceRect() const {
    const int m = WallpaperCard::kOverhang;
    return QRectF(rect()).adjusted(m, m, -m, -m);
}

bool AddWallpaperCard::hitButton(const QPoint& pos) const {
    return faceRect().contains(pos);
}

void AddWallpaperCard::enterEvent(QEnterEvent* event) {
    isHovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AddWallpaperCard::leaveEvent(QEvent* event) {
    isHovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AddWallpaperCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = faceRect();
    if (isHovering_) {
        GalleryPainting::scaleAbout(painter, face, 1.03);
    }
    const QPainterPath shape = GalleryPainting::roundedRect(face, 8);
    GalleryPainting::paintShadow(painter, shape, isHovering_ ? 0.15 : 0.08, isHovering_ ? 6 : 3,
                                 {0, isHovering_ ? 3.0 : 1.5});
    const QColor accent = DesignSystem::Colors::accent().resolve(palette());
    auto withAlpha = [](QColor colour, double alpha) {
        colour.setAlphaF(static_cast<float>(alpha));
        return colour;
    };
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(face, palette().window());
    QLinearGradient tint(face.topLeft(), face.bottomRight());
    tint.setColorAt(0, withAlpha(accent, 0.12));
    tint.setColorAt(0.5, withAlpha(accent, 0.08));
    tint.setColorAt(1, withAlpha(accent, 0.05));
    painter.fillRect(face, tint);
    QLinearGradient sheen(face.topLeft(), QPointF(face.left(), face.center().y()));
    sheen.setColorAt(0, withAlpha(Qt::white, isHovering_ ? 0.08 : 0.05));
    sheen.setColorAt(1, withAlpha(Qt::white, 0));
    painter.fillRect(face, sheen);

    const QFont font = systemFont(12, QFont::Medium);
    const double textHeight = QFontMetricsF(font).height();
    const double top = face.center().y() - (32 + 8 + textHeight) / 2;
    SymbolImage::paint(painter, QRectF(face.center().x() - 16, top, 32, 32), "plus.circle.fill",
                       accent);
    painter.setPen(DesignSystem::Colors::primary().resolve(palette()));
    painter.setFont(font);
    painter.drawText(QRectF(face.left(), top + 40, face.width(), textHeight), Qt::AlignCenter,
                     "Add Wallpaper");
    painter.restore();

    if (isHovering_) {
        painter.setPen(QPen(withAlpha(accent, 0.6), 2.5));
    } else {
        QPen dashed(withAlpha(Qt::black, 0.06), 1);
        dashed.setDashPattern({5, 5});
        painter.setPen(dashed);
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}
