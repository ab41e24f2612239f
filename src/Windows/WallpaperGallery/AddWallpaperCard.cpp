/*
 * Draws a button shaped like a wallpaper card that calls the given function when its face is
 * clicked. Entering and leaving the widget drive an animated hover amount, and each change of it
 * repaints. Painting blends two finished pictures, resting and hovered, which look takes from the
 * pixmap cache or has paintLook draw once. The face is inset from the widget's edges, and hit
 * testing, painting and the focus ring all use that same inset rectangle.
 */
#include "Windows/WallpaperGallery/AddWallpaperCard.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/FocusRing.h"
#include "Windows/WallpaperGallery/GalleryPainting.h"
#include "Windows/WallpaperGallery/WallpaperCard.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>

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
    hoverAmount_.setChanged([this] { update(); });
}

QSize AddWallpaperCard::sizeHint() const {
    return QSizeF(cardWidth_, cardWidth_ / WallpaperCard::kAspectRatio).toSize();
}

// The margin around the face leaves room for what is drawn beyond it: the shadow, the enlarged
// hovered face and the outer half of the outline.
QRectF AddWallpaperCard::faceRect() const {
    const int m = WallpaperCard::kOverhang;
    return QRectF(rect()).adjusted(m, m, -m, -m);
}

// Presses in the margin around the face do not count as clicks.
bool AddWallpaperCard::hitButton(const QPoint& pos) const {
    return faceRect().contains(pos);
}

void AddWallpaperCard::setHovering(bool hovering) {
    if (hovering == isHovering_) {
        return;
    }
    isHovering_ = hovering;
    hoverAmount_.animateTo(hovering ? 1.0 : 0.0, AnimationCurve::easeInOut(0.12));
}

void AddWallpaperCard::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void AddWallpaperCard::leaveEvent(QEvent* event) {
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void AddWallpaperCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF face = faceRect();
    // Kept within 0 and 1 because it serves as an opacity and as the mix between the two scales.
    const double hover = std::clamp(hoverAmount_.value(), 0.0, 1.0);
    if (hover > 0) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        GalleryPainting::scaleAbout(painter, face,
                                    AnimatedValue::mix(1.0, WallpaperCard::kHoverScale, hover));
    }
    // The resting look gives way to the hovered one, which covers it where the face is.
    if (hover < 1) {
        painter.drawPixmap(0, 0, look(false));
    }
    if (hover > 0) {
        painter.setOpacity(hover);
        painter.drawPixmap(0, 0, look(true));
    }
    if (hasFocus()) {
        // Undoes the hover opacity, so the ring is at full strength during the fade; the scale
        // still applies, and the ring grows with the face.
        painter.setOpacity(1.0);
        FocusRing::paint(painter, face, 8, palette());
    }
}

QPixmap AddWallpaperCard::look(bool hovered) const {
    const qreal ratio = devicePixelRatioF();
    const QColor accent = DesignSystem::Colors::accent().resolve(palette());
    const QColor background = palette().color(QPalette::Window);
    const QColor text = DesignSystem::Colors::primary().resolve(palette());
    // The key holds what the picture depends on: state, size, pixel ratio and the three colours.
    // Anything new that changes the drawing must join it, or an outdated picture would be found.
    // Cards with equal values share one entry.
    const QString key = QString("add-wallpaper-card-%1-%2x%3-%4-%5-%6-%7")
                            .arg(hovered ? "hovered" : "resting")
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(accent.rgba())
                            .arg(background.rgba())
                            .arg(text.rgba());
    QPixmap picture;
    if (QPixmapCache::find(key, &picture)) {
        return picture;
    }
    // Sized in device pixels but painted in widget coordinates: 200 by 130 at a ratio of 2 makes a
    // pixmap of 400 by 260.
    picture = QPixmap(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paintLook(painter, hovered ? 1.0 : 0.0, accent, background, text);
    // Painting must be finished before the pixmap is copied into the cache.
    painter.end();
    QPixmapCache::insert(key, picture);
    return picture;
}

void AddWallpaperCard::paintLook(QPainter& painter, double hover, const QColor& accent,
                                 const QColor& background, const QColor& text) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = faceRect();
    const QPainterPath shape = GalleryPainting::roundedRect(face, 8);
    // Drawn before the clip is set, as the shadow falls outside the face.
    GalleryPainting::paintShadow(painter, face, 8, AnimatedValue::mix(0.08, 0.15, hover),
                                 AnimatedValue::mix(3, 6, hover),
                                 {0, AnimatedValue::mix(1.5, 3.0, hover)});
    auto withAlpha = [](QColor colour, double alpha) {
        colour.setAlphaF(static_cast<float>(alpha));
        return colour;
    };
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(face, background);
    QLinearGradient tint(face.topLeft(), face.bottomRight());
    tint.setColorAt(0, withAlpha(accent, 0.12));
    tint.setColorAt(0.5, withAlpha(accent, 0.08));
    tint.setColorAt(1, withAlpha(accent, 0.05));
    painter.fillRect(face, tint);
    // The sheen runs from the top edge to the middle. Below that the gradient continues its last
    // colour, which is transparent, so the lower half is left as it is.
    QLinearGradient sheen(face.topLeft(), QPointF(face.left(), face.center().y()));
    sheen.setColorAt(0, withAlpha(Qt::white, AnimatedValue::mix(0.05, 0.08, hover)));
    sheen.setColorAt(1, withAlpha(Qt::white, 0));
    painter.fillRect(face, sheen);

    const QFont font = systemFont(12, QFont::Medium);
    const double textHeight = QFontMetricsF(font).height();
    // Centres icon, gap and text as one block. With a text height of 14 the block is 54 high and
    // starts 27 above the centre; the text begins 40 below its top.
    const double top = face.center().y() - (32 + 8 + textHeight) / 2;
    SymbolImage::paint(painter, QRectF(face.center().x() - 16, top, 32, 32), "plus.circle.fill",
                       accent);
    painter.setPen(text);
    painter.setFont(font);
    painter.drawText(QRectF(face.left(), top + 40, face.width(), textHeight), Qt::AlignCenter,
                     "Add Wallpaper");
    // Lifts the clip, which would cut off the outer half of the outline: 1.25 of the hovered pen's
    // 2.5.
    painter.restore();

    // At rest a dashed outline, hovered the solid accent one.
    painter.setBrush(Qt::NoBrush);
    if (hover < 1) {
        QPen dashed(withAlpha(Qt::black, 0.06 * (1 - hover)), 1);
        dashed.setDashPattern({5, 5});
        painter.setPen(dashed);
        painter.drawPath(shape);
    }
    if (hover > 0) {
        painter.setPen(QPen(withAlpha(accent, 0.6 * hover), 2.5));
        painter.drawPath(shape);
    }
}
