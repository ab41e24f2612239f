#pragma once

// The ring a view that paints itself draws while it has the keyboard's focus: such a view draws
// nothing of the style's own focus frame, so without it a Tab that lands there shows nothing. A
// ring in the palette's highlight colour with a light line inside it, so it also shows on a fill
// of the accent colour.

#include <QPainter>
#include <QPalette>
#include <QRectF>

namespace FocusRing {

// Within `bounds` (the view's rectangle), following a rounded outline of `cornerRadius`.
void paint(QPainter& painter, const QRectF& bounds, double cornerRadius, const QPalette& palette);

} // namespace FocusRing
