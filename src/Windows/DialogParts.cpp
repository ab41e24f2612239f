#include "Windows/DialogParts.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/StyledLabel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

DialogContent::DialogContent(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, false);
}

void DialogContent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), DesignSystem::Colors::windowBackground().resolve(palette()));
}

IconBadge::IconBadge(QString symbolName, double symbolSize, SystemColor tint, int diameter,
                     QWidget* parent)
    : QWidget(parent)
    , symbolName_(std::move(symbolName))
    , symbolSize_(symbolSize)
    , tint_(tint)
    , diameter_(diameter) {
    setFixedSize(diameter_ + 24, diameter_ + 24);
}

void IconBadge::setSymbol(const QString& symbolName, double symbolSize) {
    symbolName_ = symbolName;
    symbolSize_ = symbolSize;
    update();
}

void IconBadge::setTint(SystemColor tint) {
    tint_ = tint;
    update();
}

void IconBadge::setDiameter(int diameter) {
    diameter_ = diameter;
    setFixedSize(diameter_ + 24, diameter_ + 24);
    update();
}

void IconBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = tint_.resolve(palette());
    const QRectF disc(QPointF(12, 12), QSizeF(diameter_, diameter_));
    QLinearGradient fill(disc.topLeft(), disc.bottomRight());
    QColor top = tint;
    top.setAlphaF(0.25F);
    QColor bottom = tint;
    bottom.setAlphaF(0.12F);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(disc);

    const double edge = symbolSize_ * 1.2;
    const QRectF symbolRect(disc.center() - QPointF(edge / 2, edge / 2), QSizeF(edge, edge));
    QLinearGradient symbolFill(symbolRect.topLeft(), symbolRect.bottomRight());
    QColor faded = tint;
    faded.setAlphaF(0.7F);
    symbolFill.setColorAt(0, tint);
    symbolFill.setColorAt(1, faded);
    SymbolImage::paint(painter, symbolRect, symbolName_, QBrush(symbolFill));
}

namespace DialogParts {

QLabel* centredText(const QString& text, const QFont& font, SystemColor color, QWidget* parent) {
    auto* label = new StyledLabel(text, font, color, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QPushButton* button(const QString& text, bool prominent, QWidget* parent) {
    auto* result = new QPushButton(text, parent);
    result->setDefault(prominent);
    result->setAutoDefault(prominent);
    result->setMinimumHeight(32);
    return result;
}

void paintDiagonalWash(QPainter& painter, const QRect& rect, double cornerRadius,
                       const QColor& start, float startAlpha, const QColor& end, float endAlpha) {
    QLinearGradient wash(rect.topLeft(), rect.bottomRight());
    QColor washStart = start;
    QColor washEnd = end;
    washStart.setAlphaF(startAlpha);
    washEnd.setAlphaF(endAlpha);
    wash.setColorAt(0, washStart);
    wash.setColorAt(1, washEnd);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawRoundedRect(QRectF(rect), cornerRadius, cornerRadius);
    painter.restore();
}

} // namespace DialogParts
