/*
 * Draws a symbol as a whole button; the setters repaint only on a real change, so an animation can
 * call them freely.
 */
#include "Windows/Workspaces/SymbolButton.h"

#include "Components/DesignSystem/SymbolImage.h"

#include <QPainter>

#include <cmath>

SymbolButton::SymbolButton(QString symbol, double size, SystemColor color, QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(std::move(symbol))
    , size_(size)
    , color_(color) {
    setCursor(Qt::PointingHandCursor);
    // Clicking it leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void SymbolButton::setSymbol(const QString& symbol) {
    if (symbol != symbol_) {
        symbol_ = symbol;
        update();
    }
}

void SymbolButton::setColor(SystemColor color) {
    if (!(color == color_)) {
        color_ = color;
        update();
    }
}

void SymbolButton::setOpacity(double opacity) {
    if (opacity != opacity_) {
        opacity_ = opacity;
        update();
    }
}

QSize SymbolButton::sizeHint() const {
    // A symbol is about as large as a line of text of its point size.
    const int edge = static_cast<int>(std::ceil(size_ * 1.2));
    return {edge, edge};
}

void SymbolButton::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabling dims on top of the button's own opacity: 0.5 becomes 0.2.
    painter.setOpacity(std::min(opacity_, 1.0) * (isEnabled() ? 1.0 : 0.4));
    SymbolImage::paint(painter, QRectF(rect()), symbol_, color_.resolve(palette()));
}
