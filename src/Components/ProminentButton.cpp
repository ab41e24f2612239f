#include "Components/ProminentButton.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/FocusRing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kProminentPadding = 10;
constexpr int kProminentSymbolSpacing = 6;
constexpr int kProminentMinimumHeight = 24;

int prominentSymbolEdge(const QFont& font) {
    return QFontMetrics(font).height();
}

} // namespace

ProminentButton::ProminentButton(const QString& text, QWidget* parent)
    : ProminentButton(QString(), text, parent) {}

ProminentButton::ProminentButton(QString symbolName, const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , symbolName_(std::move(symbolName)) {
    setCursor(Qt::PointingHandCursor);
    setFont(DesignSystem::Typography::body());
}

QSize ProminentButton::sizeHint() const {
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text()) + 2 * kProminentPadding;
    if (!symbolName_.isEmpty()) {
        width += prominentSymbolEdge(font()) + kProminentSymbolSpacing;
    }
    return {width, std::max(metrics.height() + 8, kProminentMinimumHeight)};
}

void ProminentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(kDisabledOpacity);
    }
    QColor fill = DesignSystem::Colors::accent().resolve(palette());
    if (isDown()) {
        fill = fill.darker(115);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                         kCornerRadius);
    painter.fillPath(shape, fill);

    // The label is centred as one piece: the symbol, then the text.
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int edge = symbolName_.isEmpty() ? 0 : prominentSymbolEdge(font());
    const int labelWidth = textWidth + (edge > 0 ? edge + kProminentSymbolSpacing : 0);
    double x = (width() - labelWidth) / 2.0;
    if (edge > 0) {
        SymbolImage::paint(painter, QRectF(x, (height() - edge) / 2.0, edge, edge), symbolName_,
                           QBrush(Qt::white));
        x += edge + kProminentSymbolSpacing;
    }
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
    if (hasFocus()) {
        painter.setOpacity(1.0);
        FocusRing::paint(painter, QRectF(rect()), kCornerRadius, palette());
    }
}
