#pragma once

// The one place where the design's symbol names ("checkmark.circle.fill", "scope", ...) become
// pictures. Each name maps to an icon of the freedesktop icon theme (Adwaita's symbolic icons);
// a name without a counterpart, or an icon the theme cannot supply, is drawn by hand instead,
// so a symbol is never blank. Symbols are monochrome: they take the colour or gradient they
// are painted with. Main thread only, like all painting of icons.

#include <QBrush>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

class SymbolImage {
public:
    // The theme icon that stands for `symbolName`; empty when there is none.
    static QString themeIconName(const QString& symbolName);

    // True when the icon theme supplies the symbol; false when it is drawn by hand.
    static bool isThemed(const QString& symbolName);

    // Paints the symbol into the square centred in `rect`, filled with `brush`.
    static void paint(QPainter& painter, const QRectF& rect, const QString& symbolName,
                      const QBrush& brush);

    // The symbol as a square image of `edge` device-independent pixels in `color`.
    static QImage image(const QString& symbolName, int edge, const QColor& color,
                        qreal devicePixelRatio = 1.0);
};
