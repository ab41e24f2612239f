#pragma once

// A plain button whose label is a symbol and a text in one colour, padded 4 above and below and
// 8 at the sides; the whole padded rectangle takes the click.

#include "Components/DesignSystem/SystemColor.h"

#include <QFont>
#include <QPushButton>

class SymbolTextButton : public QPushButton {
    Q_OBJECT
public:
    SymbolTextButton(QString symbol, double symbolSize, QFont::Weight symbolWeight, QString text,
                     QFont font, SystemColor color, QString help, QWidget* parent = nullptr);

    void setContent(QString symbol, QString text, SystemColor color, QString help);
    const QString& symbol() const { return symbol_; }
    const SystemColor& color() const { return color_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double symbolSize_;
    SystemColor color_;
};
