#pragma once

// The content of one blur backdrop window: it fills the whole window with a translucent tint of
// the window background, over which the compositor blurs what lies behind (where it can), and
// it takes every click that lands on it, so none reaches a window below.

#include <QWidget>

class BlurContentView : public QWidget {
public:
    explicit BlurContentView(QWidget* parent = nullptr);

    // The tint's opacity before the window's own alpha applies.
    static constexpr double kTintAlpha = 0.72;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
