/*
 * Draws an on/off switch over QAbstractButton, which supplies the clicking, the keyboard handling
 * and the checked state; painting reads that state directly, so the knob jumps without animation.
 */
#include "Components/ToggleSwitch.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/FocusRing.h"

#include <QPainter>
#include <QPainterPath>

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Strong focus lets both Tab and a click focus the switch, which then shows the ring.
    setFocusPolicy(Qt::StrongFocus);
}

QSize ToggleSwitch::sizeHint() const {
    return {30, 17};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    const QColor on = DesignSystem::Colors::accent().resolve(palette());
    const QColor off =
        SystemColor(SystemColor::Role::systemGray).withAlphaComponent(0.45).resolve(palette());
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? on : off);
    painter.drawRoundedRect(track, radius, radius);

    // The knob keeps 1.5 pixels from the track's edges. At 30 by 17 the track is 29 by 16 and the
    // knob 13 wide, with its left edge at 2 when off and 15 when on.
    const double knob = track.height() - 3;
    const double x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
    if (hasFocus()) {
        FocusRing::paint(painter, QRectF(rect()), radius, palette());
    }
}
