#pragma once

// Small drawing helpers shared by the views of the workspaces screen: faded design colours,
// capsules and rounded panels with a hairline outline.

#include "Components/DesignSystem/SystemColor.h"

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QRectF>

class QPainter;

namespace WorkspacePainting {

// The colour with its opacity multiplied by `opacity`.
QColor faded(const SystemColor& color, double opacity, const QPalette& palette);
QColor faded(const QColor& color, double opacity);

// A capsule (fully rounded ends) inside `rect`, filled, then stroked on top; a stroke of width 0
// or a transparent colour draws no outline.
void capsule(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& stroke,
             double strokeWidth);
void roundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                 const QColor& stroke, double strokeWidth);
// The same rounded rectangle, drawn only within the rows of `exposed`: a panel many screens tall
// (the saved-workspace list) costs what its visible part costs, with the same pixels there.
void roundedRectRows(QPainter& painter, const QRectF& rect, const QRect& exposed, double radius,
                     const QColor& fill, const QColor& stroke, double strokeWidth);

} // namespace WorkspacePainting
