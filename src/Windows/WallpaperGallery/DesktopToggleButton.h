#pragma once

// The gallery's floating Show Desktop button. A click flips the gallery screen's
// desktop-visible state and asks the desktop-visibility service, through
// "toggleDesktopVisibility" ("show": the new state), to hide or bring back the other
// applications; the button then ignores clicks for one second.
//
// Its look follows three springs: the pointer over it (wider, the text sliding in from the
// trailing edge, scale 1.05), the mouse button held (scale 0.95) and the desktop shown
// (stronger shadow, "Restore" kept out); the eye symbol bounces at each change of the state.

#include "Components/DesignSystem/AnimatedValue.h"
#include "Components/DesignSystem/ViewAnimation.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

#include <functional>

class DesktopToggleButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kLockOutSeconds = 1.0;

    // The state lives in the gallery screen: read through `isDesktopVisible`, written through
    // `setDesktopVisible`.
    DesktopToggleButton(std::function<bool()> isDesktopVisible,
                        std::function<void(bool)> setDesktopVisible, QWidget* parent = nullptr);

    bool isHovered() const { return isHovered_; }
    bool isPressed() const { return isDown(); }
    bool isTemporarilyDisabled() const { return isTemporarilyDisabled_; }
    // The symbol and text the button shows now ("" while only the symbol shows).
    QString symbolName() const;
    QString labelText() const;

    // The look as it stands now, springs included (tests follow them).
    double currentScale() const;
    // 0 while only the symbol shows, 1 with the text fully in.
    double textPresence() const;
    double symbolScale() const;
    bool isAnimating() const;

    // Rereads the screen's state (after the screen changed it itself).
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void clickAction();
    void paintButton(QPainter& painter, const QColor& accent) const;
    void setHovered(bool hovered);
    // Each animation step changes the button's width too: the screen anchors it again.
    void lookChanged();
    // The text drawn while it comes in or goes: the state's text, or the one leaving.
    QString shownText() const;

    std::function<bool()> isDesktopVisible_;
    std::function<void(bool)> setDesktopVisible_;
    bool isHovered_ = false;
    bool isTemporarilyDisabled_ = false;
    bool drawnDesktopVisible_ = false;
    AnimatedValue hover_{0.0};
    AnimatedValue pressed_{0.0};
    AnimatedValue desktopShown_{0.0};
    ViewAnimation bounce_;
    double bounceProgress_ = 1.0;
    // The button as last drawn, and the state it was drawn in.
    QPixmap picture_;
    QString pictureKey_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
