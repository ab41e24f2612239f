/*
 * Draws a symbol and a text side by side, centred as one block, in place of the style's own button
 * look; sizeHint() and paintEvent() share the same gap of 4, so they must change together.
 */
#include "Windows/Notifications/SymbolTextButton.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/SymbolImage.h"

#include <QPainter>

#include <cmath>

SymbolTextButton::SymbolTextButton(QString symbol, double symbolSize, QFont::Weight, QString text,
                                   QFont font, SystemColor color, QString help, QWidget* parent)
    : QPushButton(parent)
    , symbol_(std::move(symbol))
    , symbolSize_(symbolSize)
    , color_(color) {
    setFont(font);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setText(text);
    conditionalHelp(this, help);
}

void SymbolTextButton::setContent(QString symbol, QString text, SystemColor color, QString help) {
    symbol_ = std::move(symbol);
    color_ = color;
    setText(text);
    conditionalHelp(this, help);
    // The new text may need another width, so the layout has to ask sizeHint() again.
    updateGeometry();
    update();
}

QSize SymbolTextButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // For a symbol of 11 and a text 60 wide: 11 + 4 + 60 + 16 = 91.
    const int width =
        static_cast<int>(std::ceil(symbolSize_)) + 4 + metrics.horizontalAdvance(text()) + 16;
    const int height = std::max(metrics.height(), static_cast<int>(std::ceil(symbolSize_))) + 8;
    return {width, height};
}

void SymbolTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = color_.resolve(palette());
    const QFontMetricsF metrics(font());
    const double contentWidth = symbolSize_ + 4 + metrics.horizontalAdvance(text());
    double x = (width() - contentWidth) / 2;
    const double centre = height() / 2.0;
    SymbolImage::paint(painter, QRectF(x, centre - symbolSize_ / 2, symbolSize_, symbolSize_),
                       symbol_, color);
    x += symbolSize_ + 4;
    painter.setPen(color);
    painter.setFont(font());
    // drawText() takes the baseline, so half of ascent minus descent centres the text: with ascent
    // 11, descent 3 and centre 11 the baseline is 15 and the text spans 4 to 18.
    painter.drawText(QPointF(x, centre + (metrics.ascent() - metrics.descent()) / 2), text());
}
