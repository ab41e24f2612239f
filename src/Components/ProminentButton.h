#pragma once

// A push button in the bordered prominent style, the look of a screen's main action: a rounded
// fill in the accent colour with a white label (an optional symbol, then the text), darker while
// pressed and at 0.6 opacity while disabled. The platform style would draw a default button
// light, where a white label cannot be seen.

#include <QPushButton>
#include <QString>

class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProminentButton(const QString& text, QWidget* parent = nullptr);
    // With the symbol `symbolName` before the text.
    ProminentButton(QString symbolName, const QString& text, QWidget* parent = nullptr);

    QString symbolName() const { return symbolName_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr double kCornerRadius = 6;
    static constexpr double kDisabledOpacity = 0.6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
};
