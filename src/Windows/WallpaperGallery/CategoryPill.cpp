/*
 * Draws one category capsule whose look is driven by two animated amounts, one for hover and one
 * for selection. Events and setSelected only set flags and start an animation; each step then asks
 * for a repaint, and a selection step also for a new layout. sizeHint and paintEvent read the
 * amounts as they stand at that moment, so width, fill and title colour move together.
 */
#include "Windows/WallpaperGallery/CategoryPill.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/FocusRing.h"
#include "Windows/WallpaperGallery/GalleryPainting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
QFont pillFont(bool selected) {
    return systemFont(13, selected ? QFont::Medium : QFont::Normal);
}
} // namespace

// The selection amount starts at its end value, so a pill created as selected appears filled at
// once instead of animating in.
CategoryPill::CategoryPill(const QString& title, bool isSelected, QWidget* parent)
    : QAbstractButton(parent)
    , isSelected_(isSelected)
    , selectionAmount_(isSelected ? 1.0 : 0.0) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hoverAmount_.setChanged([this] { update(); });
    selectionAmount_.setChanged([this] {
        // The medium-weight title is wider: the pill's width follows too.
        updateGeometry();
        update();
    });
}

// Setting the state it already has does nothing, so the gallery can set the whole row again
// without restarting an animation.
void CategoryPill::setSelected(bool selected) {
    if (selected != isSelected_) {
        isSelected_ = selected;
        selectionAmount_.animateTo(selected ? 1.0 : 0.0,
                                   AnimationCurve::easeInOut(kSelectionSeconds));
    }
}

// Measures the title in both weights and mixes the widths, since the font itself jumps from one
// weight to the other. The taller of the two heights is used throughout, so the row keeps its
// height during the change.
QSize CategoryPill::sizeHint() const {
    const QFontMetricsF regular(pillFont(false));
    const QFontMetricsF medium(pillFont(true));
    const double width =
        AnimatedValue::mix(regular.horizontalAdvance(text()), medium.horizontalAdvance(text()),
                           selectionAmount_.value());
    return QSizeF(std::ceil(width) + 24, std::max(regular.height(), medium.height()) + 10).toSize();
}

void CategoryPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = GalleryPainting::capsule(QRectF(rect()));
    const double selection = std::clamp(selectionAmount_.value(), 0.0, 1.0);
    QColor plain = SystemColor(SystemColor::Role::controlBackground).resolve(palette());
    // The plain fill is half transparent at rest and opaque when fully hovered.
    plain.setAlphaF(static_cast<float>(AnimatedValue::mix(0.5, 1.0, hoverAmount_.value())));
    const QColor accent = DesignSystem::Colors::accent().resolve(palette());
    // The accent capsule fades in over the plain one, and the title turns from the label
    // colour to white.
    if (selection < 1) {
        painter.fillPath(shape, plain);
    }
    if (selection > 0) {
        painter.setOpacity(selection);
        painter.fillPath(shape, accent);
        painter.setOpacity(1);
    }
    const QColor label = DesignSystem::Colors::primary().resolve(palette());
    // Mixes one colour channel towards its target; the clamped selection keeps the result within 0
    // to 255. A label red of 0 gives 0 at selection 0 and 255 at selection 1.
    auto mixed = [selection](double from, double to) {
        return static_cast<int>(std::lround(AnimatedValue::mix(from, to, selection)));
    };
    // A weight has no steps in between, so the title switches at the halfway point.
    painter.setFont(pillFont(selection >= 0.5));
    painter.setPen(QColor(mixed(label.red(), 255), mixed(label.green(), 255),
                          mixed(label.blue(), 255), mixed(label.alpha(), 255)));
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        FocusRing::paint(painter, QRectF(rect()), height() / 2.0, palette());
    }
}

void CategoryPill::enterEvent(QEnterEvent* event) {
    isHovered_ = true;
    hoverAmount_.animateTo(1.0, AnimationCurve::easeInOut(kHoverSeconds));
    QAbstractButton::enterEvent(event);
}

void CategoryPill::leaveEvent(QEvent* event) {
    isHovered_ = false;
    hoverAmount_.animateTo(0.0, AnimationCurve::easeInOut(kHoverSeconds));
    QAbstractButton::leaveEvent(event);
}
