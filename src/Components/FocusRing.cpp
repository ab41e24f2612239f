#include "Components/FocusRing.h"

#include <algorithm>

namespace FocusRing {

void paint(QPainter& painter, const QRectF& bounds, double cornerRadius, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette.color(QPalette::Highlight), 2));
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
    painter.setPen(QPen(palette.color(QPalette::Base), 1));
    const double inner = std::max(cornerRadius - 2, 0.0);
    painter.drawRoundedRect(bounds.adjusted(2.5, 2.5, -2.5, -2.5), inner, inner);
    painter.restore();
}

} // namespace FocusRing
