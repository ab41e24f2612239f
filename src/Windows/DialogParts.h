#pragma once

// Pieces the program's dialogs share: a content area on the window background, the round icon
// badge (a tinted gradient disc with a symbol) at the top of each dialog, and the faint wash
// behind a symbol tile.

#include "Components/DesignSystem/SystemColor.h"

#include <QString>
#include <QWidget>

class QBoxLayout;
class QColor;
class QPainter;
class QRect;
class QLabel;
class QPushButton;

// Fills itself with the window background of the design.
class DialogContent : public QWidget {
    Q_OBJECT
public:
    explicit DialogContent(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A disc of `diameter` filled from the tint at `topAlpha` to the tint at `bottomAlpha`, with
// the symbol over it in the tint.
class IconBadge : public QWidget {
    Q_OBJECT
public:
    IconBadge(QString symbolName, double symbolSize, SystemColor tint, int diameter,
              QWidget* parent = nullptr);

    QString symbolName() const { return symbolName_; }
    void setSymbol(const QString& symbolName, double symbolSize);
    void setTint(SystemColor tint);
    void setDiameter(int diameter);
    int diameter() const { return diameter_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    double symbolSize_;
    SystemColor tint_;
    int diameter_;
};

namespace DialogParts {

// A text in a design font and colour, centred and wrapping.
QLabel* centredText(const QString& text, const QFont& font, SystemColor color, QWidget* parent);
// A push button of the design: `prominent` for the default action.
QPushButton* button(const QString& text, bool prominent, QWidget* parent);
// A rounded rectangle washed along its diagonal, from `start` at `startAlpha` in the top left
// pixel to `end` at `endAlpha` in the bottom right one, with no outline.
void paintDiagonalWash(QPainter& painter, const QRect& rect, double cornerRadius,
                       const QColor& start, float startAlpha, const QColor& end, float endAlpha);

} // namespace DialogParts
