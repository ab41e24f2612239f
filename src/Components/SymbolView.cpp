/*
 * Paints a named symbol across the whole widget, with the brush chosen afresh at each paint.
 */
#include "Components/SymbolView.h"

#include "Components/DesignSystem/SymbolImage.h"

#include <QPainter>

#include <cmath>

SymbolView::SymbolView(QString symbolName, double size, QWidget* parent)
    : QWidget(parent)
    , symbolName_(std::move(symbolName))
    , size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbolName(const QString& symbolName) {
    if (symbolName_ != symbolName) {
        symbolName_ = symbolName;
        // A repaint is enough, since the size hint depends on size_ and not on the symbol.
        update();
    }
}

void SymbolView::setBrush(std::optional<QBrush> brush) {
    brush_ = std::move(brush);
    update();
}

QSize SymbolView::sizeHint() const {
    // Rounded up so a fractional size is not cut off: 12.5 gives 13.
    const int edge = static_cast<int>(std::ceil(size_));
    return {edge, edge};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QBrush brush = brush_ ? *brush_ : palette().brush(foregroundRole());
    SymbolImage::paint(painter, QRectF(rect()), symbolName_, brush);
}
