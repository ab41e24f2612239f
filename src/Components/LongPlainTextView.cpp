#include "Components/LongPlainTextView.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {
// Widths whose heights are kept; a window being resized asks for a new one each step.
constexpr size_t kKeptHeights = 8;
// A label that wraps asks for about this many average characters a line when it may choose.
constexpr int kPreferredCharactersPerLine = 80;
} // namespace

LongPlainTextView::LongPlainTextView(QString text, const QFont& font, SystemColor color,
                                     QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , color_(std::move(color)) {
    setFont(font);
    forgetLayout();
}

void LongPlainTextView::setText(QString text) {
    if (text == text_) {
        return;
    }
    text_ = std::move(text);
    forgetLayout();
}

void LongPlainTextView::forgetLayout() {
    // Line feeds break lines, as in a label.
    QString shown = text_;
    shown.replace(u'\n', QChar::LineSeparator);
    layout_.clearLayout();
    layout_.setText(shown);
    layout_.setFont(font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    layout_.setTextOption(option);
    // Keeps the shaped glyphs past the layout, which every paint would otherwise shape again.
    layout_.setCacheEnabled(true);
    laidOutWidth_ = -1;
    heights_.clear();
    hint_.reset();
    updateGeometry();
    update();
}

void LongPlainTextView::layOutAt(int width) const {
    if (width == laidOutWidth_) {
        return;
    }
    // Spaced as a word-wrapped label spaces its lines: the font's leading between them, each
    // line on a whole pixel.
    const qreal leading = QFontMetricsF(font()).leading();
    qreal height = -leading;
    qreal widest = 0;
    layout_.beginLayout();
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
        line.setLineWidth(std::max(width, 1));
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout_.endLayout();
    laidOutWidth_ = width;
    laidOutWidest_ = static_cast<int>(std::ceil(widest));
    laidOutHeight_ = text_.isEmpty() ? 0 : static_cast<int>(std::ceil(std::max(height, 0.0)));
}

int LongPlainTextView::heightForWidth(int width) const {
    if (const auto kept = heights_.find(width); kept != heights_.end()) {
        return kept->second;
    }
    layOutAt(width);
    if (heights_.size() >= kKeptHeights) {
        heights_.clear();
    }
    heights_.emplace(width, laidOutHeight_);
    return laidOutHeight_;
}

QSize LongPlainTextView::sizeHint() const {
    // As a label's: the text's own width, up to about eighty characters, and its height there.
    // Kept, so a layout pass that asks again does not lay the text out again.
    if (!hint_) {
        const int preferred = QFontMetrics(font()).averageCharWidth() * kPreferredCharactersPerLine;
        layOutAt(preferred);
        hint_ = QSize(laidOutWidest_, laidOutHeight_);
    }
    return *hint_;
}

QSize LongPlainTextView::minimumSizeHint() const {
    return {0, 0};
}

void LongPlainTextView::paintEvent(QPaintEvent* event) {
    // A height asked for another width left the lines laid out there.
    layOutAt(width());
    QPainter painter(this);
    painter.setPen(color_.resolve(palette()));
    layout_.draw(&painter, QPointF(0, 0), {}, QRectF(event->rect()));
}

void LongPlainTextView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        forgetLayout();
    } else if (event->type() == QEvent::PaletteChange) {
        update();
    }
}
