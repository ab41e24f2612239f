/*
 * Runs a stored callback on a click and paints an icon over a circle whose opacity follows a hover
 * animation. Enter and leave events set the animation's target, each change of its value requests
 * a repaint, and paintEvent() reads the value of the moment. update() swaps the look and the help
 * text in place, leaving the action and a running fade as they are.
 */
#include "Windows/Notifications/ActionButton.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/SymbolImage.h"

#include <QPainter>

#include <algorithm>

ActionButton::ActionButton(QString icon, SystemColor color, std::function<void()> action,
                           QString help, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(std::move(icon))
    , color_(color)
    , action_(std::move(action))
    , help_(std::move(help)) {
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    conditionalHelp(this, help_);
    // Qualified because the three-argument update() of this class hides the inherited repaint
    // request.
    hoverAmount_.setChanged([this] { QWidget::update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a button without an action ignores the
        // click.
        if (action_) {
            action_();
        }
    });
}

void ActionButton::update(QString icon, SystemColor color, QString help) {
    icon_ = std::move(icon);
    color_ = color;
    help_ = std::move(help);
    conditionalHelp(this, help_);
    QWidget::update();
}

void ActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = color_.resolve(palette());
    if (hoverAmount_.value() > 0.0) {
        QColor fill = color;
        // Half-way through the fade an opaque colour gets an alpha of 1 * 0.15 * 0.5 = 0.075.
        fill.setAlphaF(color.alphaF() * 0.15 * std::clamp(hoverAmount_.value(), 0.0, 1.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
    }
    const QRectF symbol(7, 7, 14, 14);
    SymbolImage::paint(painter, symbol, icon_, color);
}

void ActionButton::enterEvent(QEnterEvent* event) {
    isHovered_ = true;
    hoverAmount_.animateTo(1.0, AnimationCurve::easeInOut(0.15));
    QAbstractButton::enterEvent(event);
}

void ActionButton::leaveEvent(QEvent* event) {
    isHovered_ = false;
    hoverAmount_.animateTo(0.0, AnimationCurve::easeInOut(0.15));
    QAbstractButton::leaveEvent(event);
}
