#include "Windows/WallpaperGallery/CategoryPill.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Windows/WallpaperGallery/GalleryPainting.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
QFont pillFont(bool selected) {
    return systemFont(13, selected ? QFont::Medium : QFont::Normal);
}
} // namespace

CategoryPill::CategoryPill(const QString& title, bool isSelected, QWidget* parent)
    : QAbstractButton(parent)
    , isSelected_(isSelected) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CategoryPill::setSelected(bool selected) {
    if (selected != isSelected_) {
        isSelected_ = selected;
        updateGeometry();
        update();
    }
}

QSize CategoryPill::sizeHint() const {
    const QFontMetricsF metrics(pillFont(isSelected_));
    return QSizeF(metrics.horizontalAdvance(text()) + 24, metrics.height() + 10).toSize();
}

void CategoryPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = GalleryPainting::capsule(QRectF(rect()));
    QColor fill;
    if (isSelected_) {
        fill = DesignSystem::Colors::accent().resolve(palette());
    } else {
        fill = SystemColor(SystemColor::Role::controlBackground).resolve(palette());
        fill.setAlphaF(isHovered_ ? 1.0F : 0.5F);
    }
    painter.fillPath(shape, fill);
    painter.setFont(pillFont(isSelected_));
    painter.setPen(isSelected_ ? QColor(Qt::white)
                               : DesignSystem::Colors::primary().resolve(palette()));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void CategoryPill::enterEvent(QEnterEvent* event) {
    isHovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CategoryPill::leaveEvent(QEvent* event) {
    isHovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}
