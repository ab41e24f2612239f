#pragma once

// One blur backdrop window: it fills itself with a translucent tint of the window background,
// over which the compositor blurs what lies behind (where it can), and it takes every click that
// lands on it, so none reaches a window below.
//
// Where the window system can fill a window with one colour by itself (X11), the tint is handed
// to it and the window paints nothing: it is shown anew for every showing of the Explorer, and a
// painted full-screen window would send the whole screen's pixels to the window system each time.

#include <QColor>
#include <QWidget>

#include <optional>

class BlurContentView : public QWidget {
public:
    explicit BlurContentView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // The tint's opacity before the window's own alpha applies.
    static constexpr double kTintAlpha = 0.72;

    // The tint as the current appearance has it.
    QColor tint() const;
    // Hands the current tint to the window system when it fills the window and the tint
    // changed; call once the native window exists and before each showing.
    void updateFill();

protected:
    QPaintEngine* paintEngine() const override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool filledByWindowSystem_ = false;
    // The colour handed over last, and the native window it went to (a change of the window's
    // flags makes a new one).
    std::optional<QColor> filledWith_;
    WId filledWindow_ = 0;
};
