/*
 * Lays a field out inside a padded box and paints the box's fill and outline behind it, resolving
 * both colours from the palette at each paint.
 */
#include "Windows/Settings/SettingFieldBox.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SettingFieldBox::SettingFieldBox(QWidget* field, QMargins padding, Style style, int preferredWidth,
                                 QWidget* parent)
    : QWidget(parent)
    , field_(field)
    , style_(std::move(style))
    , preferredWidth_(preferredWidth) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    layout->addWidget(field_);
    // A maximum alone would not make the box ask for this width; sizeHint() does that, keeping the
    // height the layout computes.
    if (preferredWidth_ > 0) {
        setMaximumWidth(preferredWidth_);
    }
}

QSize SettingFieldBox::sizeHint() const {
    const QSize hint = QWidget::sizeHint();
    return preferredWidth_ > 0 ? QSize(preferredWidth_, hint.height()) : hint;
}

void SettingFieldBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half the stroke would fall outside the widget and be
    // clipped. A width of 1 moves the path in by 0.5 on each side.
    const double inset = style_.strokeWidth / 2;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(shape, style_.cornerRadius, style_.cornerRadius);
    painter.fillPath(path, style_.fill.resolve(palette()));
    QColor stroke = style_.stroke.resolve(palette());
    // A colour of opacity 0.5 with strokeOpacity 0.5 is drawn at 0.25.
    stroke.setAlphaF(static_cast<float>(stroke.alphaF() * style_.strokeOpacity));
    painter.setPen(QPen(stroke, style_.strokeWidth));
    painter.drawPath(path);
}
