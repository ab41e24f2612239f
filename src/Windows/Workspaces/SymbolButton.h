#pragma once

// A plain button (no bezel) that is one symbol in one colour, at a point size and weight, with an
// opacity of its own so that it can fade in and out while keeping its place.

#include "Components/DesignSystem/SystemColor.h"

#include <QAbstractButton>
#include <QString>

class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(QString symbol, double size, SystemColor color, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    const SystemColor& color() const { return color_; }
    void setColor(SystemColor color);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double size_;
    SystemColor color_;
    double opacity_ = 1;
};
