#pragma once

// A symbol shown as a widget, sized like text of the given point size. Without a brush of its
// own it takes the palette's text colour, so it follows tints and the appearance like a label.

#include <QBrush>
#include <QWidget>

#include <optional>

class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(QString symbolName, double size, QWidget* parent = nullptr);

    QString symbolName() const { return symbolName_; }
    void setSymbolName(const QString& symbolName);

    double symbolSize() const { return size_; }

    // A fixed fill (a colour or a gradient in the widget's coordinates); none: the palette's.
    void setBrush(std::optional<QBrush> brush);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    double size_;
    std::optional<QBrush> brush_;
};
