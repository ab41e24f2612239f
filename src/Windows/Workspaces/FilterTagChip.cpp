/*
 * Draws one tag and its count in a capsule and passes clicks on to the shared list model. The chip
 * stores no selected state of its own: painting and the help text ask the model each time, so
 * refresh() has to be called once the model's tags change. Hovering runs an animation whose level
 * paintEvent blends into the fill. The size hints and shownTag() count the same paddings and the
 * same two fonts, one adding them up and the other taking them off, so they must change together.
 */
#include "Windows/Workspaces/FilterTagChip.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/DesignSystem/ViewAnimation.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Windows/Workspaces/WorkspacePainting.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace {
// Around the tag and the count, and between them.
constexpr double kPadding = 8;
constexpr double kGap = 4;

// sizeAround(), shownTag() and paintEvent() must use this one font, or the count is drawn wider or
// narrower than the room measured for it.
QFont countFont() {
    return systemFont(10, QFont::DemiBold);
}
} // namespace

FilterTagChip::FilterTagChip(QString tag, int64_t count, QWidget* parent)
    : QAbstractButton(parent)
    , tag_(std::move(tag))
    , count_(count)
    , hoverAnimation_(std::make_unique<ViewAnimation>()) {
    setCursor(Qt::PointingHandCursor);
    // The keyboard reaches it with Tab; a click leaves the focus where it was (in the search).
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(tag_);
    // As wide as the tag, or narrower where it must be (FlowLayout offers no more than the row).
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // A click changes just the model; the tooltip and the accessible description stay as they are
    // until refresh() runs.
    connect(this, &QAbstractButton::clicked, this,
            [this] { WorkspacesTabViewModel::shared().toggleTag(tag_); });
    refresh();
}

// Defined here because the header only forward-declares ViewAnimation, and unique_ptr needs the
// complete type to delete it.
FilterTagChip::~FilterTagChip() = default;

bool FilterTagChip::isSelected() const {
    return WorkspacesTabViewModel::shared().selectedTags().contains(tag_);
}

// A count of 0 takes the plural, as in "(0 workspaces)".
QString FilterTagChip::toolTipFor(const QString& tag, int64_t count, bool selected) {
    if (selected) {
        return QStringLiteral("Click to deselect '") + tag + QLatin1Char('\'');
    }
    return QStringLiteral("Filter by '") + tag + QStringLiteral("' (") + QString::number(count) +
           QStringLiteral(" workspace") + (count == 1 ? QString() : QStringLiteral("s")) +
           QLatin1Char(')');
}

void FilterTagChip::refresh() {
    const QString help = toolTipFor(tag_, count_, isSelected());
    conditionalHelp(this, help);
    setAccessibleDescription(help);
    update();
}

void FilterTagChip::keyPressEvent(QKeyEvent* event) {
    // Space is the button's own; Return presses it as well.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that one is masked out; with Ctrl, Shift or
    // Alt the key goes to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A held key toggles once: its repeats do nothing, yet are accepted below so that they do
        // not travel on to the parent.
        if (!event->isAutoRepeat()) {
            click();
        }
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void FilterTagChip::setHovering(bool hovering) {
    if (hovering == isHovering_) {
        return;
    }
    isHovering_ = hovering;
    // Starting from the level reached so far avoids a jump when the pointer turns back midway:
    // leaving at 0.6, half the progress gives 0.3.
    const double from = hoverLevel_;
    const double to = hovering ? 1 : 0;
    hoverAnimation_->run(DesignSystem::Animation::quick(), [this, from, to](double progress) {
        hoverLevel_ = from + (to - from) * progress;
        update();
    });
}

void FilterTagChip::enterEvent(QEnterEvent*) {
    setHovering(true);
}

void FilterTagChip::leaveEvent(QEvent*) {
    setHovering(false);
}

// A tag 40 wide with a count 6 wide gives 8 + 40 + 4 + 6 + 8 = 66. Both sides are rounded up so
// that a fraction of a pixel does not cost the tag its last letter.
QSize FilterTagChip::sizeAround(double tagWidth) const {
    const QFontMetricsF tag(DesignSystem::Typography::caption());
    const QFontMetricsF count(countFont());
    const double width =
        kPadding + tagWidth + kGap + count.horizontalAdvance(QString::number(count_)) + kPadding;
    const double height = 3 + std::max(tag.height(), count.height()) + 3;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize FilterTagChip::sizeHint() const {
    return sizeAround(QFontMetricsF(DesignSystem::Typography::caption()).horizontalAdvance(tag_));
}

// Leaves room for the ellipsis and the whole count, since the tag alone gives way.
QSize FilterTagChip::minimumSizeHint() const {
    return sizeAround(QFontMetricsF(DesignSystem::Typography::caption())
                          .horizontalAdvance(QStringLiteral("\u2026")));
}

QString FilterTagChip::shownTag() const {
    const QFontMetricsF count(countFont());
    // The reverse of sizeAround(): a chip 66 wide with a count 6 wide leaves 40 for the tag. A
    // chip narrower than its paddings would give a negative room, hence the 0 below.
    const double room =
        width() - kPadding - kGap - count.horizontalAdvance(QString::number(count_)) - kPadding;
    return QFontMetricsF(DesignSystem::Typography::caption())
        .elidedText(tag_, Qt::ElideRight, std::max(room, 0.0));
}

void FilterTagChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const bool selected = isSelected();
    const QColor accent = DesignSystem::Colors::accent().resolve(p);
    if (selected) {
        WorkspacePainting::capsule(painter, QRectF(rect()), accent, accent, 1.5);
    } else {
        // Half hovered, the fill's opacity is 0.16. A selected chip is already solid and does not
        // change with hovering.
        const double fill = 0.12 + (0.2 - 0.12) * hoverLevel_;
        WorkspacePainting::capsule(painter, QRectF(rect()), WorkspacePainting::faded(accent, fill),
                                   WorkspacePainting::faded(accent, 0.3), 0.5);
    }
    const QFont tagFont = DesignSystem::Typography::caption();
    const QFontMetricsF tagMetrics(tagFont);
    // Centres the tag's line: height 20, ascent 11 and descent 3 put the baseline at 10 + 4 = 14.
    // The count shares this baseline although its font differs.
    const double baseline = height() / 2.0 + (tagMetrics.ascent() - tagMetrics.descent()) / 2;
    const QString shown = shownTag();
    painter.setFont(tagFont);
    painter.setPen(selected ? QColor(Qt::white) : DesignSystem::Colors::primary().resolve(p));
    painter.drawText(QPointF(kPadding, baseline), shown);
    painter.setFont(countFont());
    painter.setPen(selected ? WorkspacePainting::faded(QColor(Qt::white), 0.9) : accent);
    // Measured from the text as drawn, not the full tag, so the count follows a shortened tag
    // closely.
    painter.drawText(QPointF(kPadding + tagMetrics.horizontalAdvance(shown) + kGap, baseline),
                     QString::number(count_));
    if (hasFocus()) {
        painter.setPen(QPen(p.color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 wide pen is centred on its path; moving the path in by 1 keeps the whole ring
        // inside the widget.
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}
