#include "Windows/Notifications/FilterTab.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QColor faded(const SystemColor& color, double opacity, const QPalette& palette) {
    QColor resolved = color.resolve(palette);
    resolved.setAlphaF(resolved.alphaF() * opacity);
    return resolved;
}

struct Metrics {
    QFont label;
    QFont badge;
    double labelWidth;
    double badgeWidth;
    double badgeHeight;
};

Metrics metricsFor(NotificationFilter filter, bool selected, int count) {
    Metrics m{systemFont(13, selected ? QFont::DemiBold : QFont::Normal),
              systemFont(11, QFont::Medium), 0, 0, 0};
    m.labelWidth = QFontMetricsF(m.label).horizontalAdvance(rawValue(filter));
    const QFontMetricsF badge(m.badge);
    m.badgeWidth = badge.horizontalAdvance(QString::number(count)) + 10;
    m.badgeHeight = badge.height() + 4;
    return m;
}

} // namespace

FilterTab::FilterTab(NotificationFilter filter, QWidget* parent)
    : QAbstractButton(parent)
    , filter_(filter) {
    setCursor(Qt::PointingHandCursor);
    setText(rawValue(filter));
}

void FilterTab::setState(bool selected, int count) {
    if (selected == selected_ && count == count_) {
        return;
    }
    selected_ = selected;
    count_ = count;
    updateGeometry();
    update();
}

QSize FilterTab::sizeHint() const {
    const Metrics m = metricsFor(filter_, selected_, count_);
    const double width = 12 + 11 + 4 + m.labelWidth + 4 + m.badgeWidth + 12;
    const double height = 8 + std::max(QFontMetricsF(m.label).height(), m.badgeHeight) + 8;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void FilterTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const QRectF shape = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (selected_) {
        painter.setPen(QPen(faded(DesignSystem::Colors::accent(), 0.3, p), 1.5));
        painter.setBrush(faded(DesignSystem::Colors::controlBackground(), 0.6, p));
        painter.drawRoundedRect(shape, 6, 6);
    }
    const QColor tint =
        (selected_ ? DesignSystem::Colors::accent() : DesignSystem::Colors::secondary()).resolve(p);
    const Metrics m = metricsFor(filter_, selected_, count_);
    const double centre = height() / 2.0;
    double x = 12;
    SymbolImage::paint(painter, QRectF(x, centre - 5.5, 11, 11), ::icon(filter_), tint);
    x += 11 + 4;
    painter.setFont(m.label);
    painter.setPen(tint);
    const QFontMetricsF label(m.label);
    painter.drawText(QPointF(x, centre + (label.ascent() - label.descent()) / 2), text());
    x += m.labelWidth + 4;
    const QRectF badge(x, centre - m.badgeHeight / 2, m.badgeWidth, m.badgeHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(selected_ ? faded(DesignSystem::Colors::accent(), 0.15, p)
                               : faded(DesignSystem::Colors::controlBackground(), 0.5, p));
    painter.drawRoundedRect(badge, m.badgeHeight / 2, m.badgeHeight / 2);
    painter.setFont(m.badge);
    painter.setPen(selected_ ? DesignSystem::Colors::accent().resolve(p)
                             : faded(DesignSystem::Colors::secondary(), 0.6, p));
    painter.drawText(badge, Qt::AlignCenter, QString::number(count_));
}
