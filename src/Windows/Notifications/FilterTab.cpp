/*
 * Measures and paints a tab whose look is a blend of an unselected and a selected state.
 * setState() records the target and either animates or directly sets one selection value from 0 to
 * 1; each change of that value requests a new layout and a repaint. sizeHint() and paintEvent()
 * both take their widths from metricsFor() with that same value, so the reserved room and the
 * drawn parts agree in mid-animation. The fixed gaps are written out in both, and a change to one
 * has to be made in the other.
 */
#include "Windows/Notifications/FilterTab.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/FocusRing.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Scales the colour's own alpha instead of replacing it: a colour that resolves to alpha 0.5,
// faded by 0.3, ends at 0.15.
QColor faded(const SystemColor& color, double opacity, const QPalette& palette) {
    QColor resolved = color.resolve(palette);
    resolved.setAlphaF(resolved.alphaF() * opacity);
    return resolved;
}

// Mixes alpha along with red, green and blue, so a difference in opacity eases together with the
// hue.
QColor filterTabColorMix(const QColor& from, const QColor& to, double amount) {
    QColor out;
    out.setRgbF(static_cast<float>(AnimatedValue::mix(from.redF(), to.redF(), amount)),
                static_cast<float>(AnimatedValue::mix(from.greenF(), to.greenF(), amount)),
                static_cast<float>(AnimatedValue::mix(from.blueF(), to.blueF(), amount)),
                static_cast<float>(AnimatedValue::mix(from.alphaF(), to.alphaF(), amount)));
    return out;
}

struct Metrics {
    QFont label;
    QFont badge;
    double labelWidth;
    double badgeWidth;
    double badgeHeight;
};

// At `selection` between the two looks: the label's weight changes half-way, its room eases.
Metrics metricsFor(NotificationFilter filter, double selection, int count) {
    const QFont regular = systemFont(13, QFont::Normal);
    const QFont semibold = systemFont(13, QFont::DemiBold);
    Metrics m{selection >= 0.5 ? semibold : regular, systemFont(11, QFont::Medium), 0, 0, 0};
    // Both weights are measured whichever one is drawn, so the room for the label doesn't jump
    // when the font switches at 0.5.
    m.labelWidth = AnimatedValue::mix(QFontMetricsF(regular).horizontalAdvance(rawValue(filter)),
                                      QFontMetricsF(semibold).horizontalAdvance(rawValue(filter)),
                                      std::clamp(selection, 0.0, 1.0));
    const QFontMetricsF badge(m.badge);
    // The 10 leaves 5 points on each side of the centred number. The width follows the digits, so
    // going from 9 to 10 widens the tab.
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
    // The label's room depends on the selection, so each step must make the layout ask for
    // sizeHint() again; a repaint alone would draw the new widths in the old size.
    selection_.setChanged([this] {
        updateGeometry();
        update();
    });
}

void FilterTab::setState(bool selected, int count, bool animated) {
    // Without this return, a repeated call with `animated` false would cut a running animation
    // short by setting its end value.
    if (selected == selected_ && count == count_) {
        return;
    }
    selected_ = selected;
    count_ = count;
    if (animated) {
        selection_.animateTo(selected ? 1.0 : 0.0, DesignSystem::Animation::quick());
    } else {
        selection_.setValue(selected ? 1.0 : 0.0);
    }
    // Needed besides the callback above: a change of the count alone alters the badge's text and
    // width while the selection value can stay the same.
    updateGeometry();
    update();
}

QSize FilterTab::sizeHint() const {
    const Metrics m = metricsFor(filter_, selection_.value(), count_);
    // Padding, symbol, gap, label, gap, badge, padding: 43 fixed points plus the two measured
    // widths. A label of 40.2 and a badge of 16.5 give 99.7, rounded up to 100 so that no part
    // lacks room.
    const double width = 12 + 11 + 4 + m.labelWidth + 4 + m.badgeWidth + 12;
    const double height = 8 + std::max(QFontMetricsF(m.label).height(), m.badgeHeight) + 8;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void FilterTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const double selection = std::clamp(selection_.value(), 0.0, 1.0);
    // Half of the 1.5-point border pen, so the stroke stays inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (selection > 0.0) {
        // The selected background comes in as a whole.
        painter.save();
        // Multiplies the alphas of border and fill alike: at selection 0.5 the border has 0.3 *
        // 0.5 = 0.15 of the accent's alpha. The restore keeps this from dimming the symbol, label
        // and badge.
        painter.setOpacity(selection);
        painter.setPen(QPen(faded(DesignSystem::Colors::accent(), 0.3, p), 1.5));
        painter.setBrush(faded(DesignSystem::Colors::controlBackground(), 0.6, p));
        painter.drawRoundedRect(shape, 6, 6);
        painter.restore();
    }
    const QColor tint = filterTabColorMix(DesignSystem::Colors::secondary().resolve(p),
                                          DesignSystem::Colors::accent().resolve(p), selection);
    const Metrics m = metricsFor(filter_, selection_.value(), count_);
    const double centre = height() / 2.0;
    double x = 12;
    // The global icon() needs its `::`, since QAbstractButton has an icon() of its own.
    SymbolImage::paint(painter, QRectF(x, centre - 5.5, 11, 11), ::icon(filter_), tint);
    x += 11 + 4;
    painter.setFont(m.label);
    painter.setPen(tint);
    const QFontMetricsF label(m.label);
    // The point given is the baseline. With centre 16, ascent 12 and descent 4 it lies at 20, so
    // the text spans 8 to 24, evenly around the centre.
    painter.drawText(QPointF(x, centre + (label.ascent() - label.descent()) / 2), text());
    // Advances by the eased width, not by that of the text just drawn, to stay in step with
    // sizeHint().
    x += m.labelWidth + 4;
    const QRectF badge(x, centre - m.badgeHeight / 2, m.badgeWidth, m.badgeHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(filterTabColorMix(faded(DesignSystem::Colors::controlBackground(), 0.5, p),
                                       faded(DesignSystem::Colors::accent(), 0.15, p), selection));
    painter.drawRoundedRect(badge, m.badgeHeight / 2, m.badgeHeight / 2);
    painter.setFont(m.badge);
    painter.setPen(filterTabColorMix(faded(DesignSystem::Colors::secondary(), 0.6, p),
                                     DesignSystem::Colors::accent().resolve(p), selection));
    painter.drawText(badge, Qt::AlignCenter, QString::number(count_));
    if (hasFocus()) {
        FocusRing::paint(painter, QRectF(rect()), 6, p);
    }
}
