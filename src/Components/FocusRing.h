#pragma once

// The ring a view that paints itself draws while it has the keyboard's focus: such a view draws
// nothing of the style's own focus frame, so without it a Tab that lands there shows nothing. A
// ring in the palette's highlight colour with a light line inside it, so it also shows on a fill
// of the accent colour.

#include <QPainter>
#include <QPalette>
#include <QRectF>

class QWidget;

namespace FocusRing {

// Within `bounds` (the view's rectangle), following a rounded outline of `cornerRadius`.
void paint(QPainter& painter, const QRectF& bounds, double cornerRadius, const QPalette& palette);

// Repaints `shower` each time `field` gains or loses the focus: for a frameless field whose
// frame or underline is drawn by a view around or below it, which Qt repaints on neither.
void follow(QWidget* field, QWidget* shower);

} // namespace FocusRing
