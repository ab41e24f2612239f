#pragma once

// One thumbnail card: a small borderless window of ours, on every desktop, that stands for a
// window taken out of its panel. It shows the window's screenshot under a header with the
// application's icon and the window's title, and turns the user's gestures on it (dragging,
// double-clicking) into calls on the card manager (DetachedWindowManager), its only owner.
//
// Frames are in the bottom-left space of window frames and pointer positions.

#include "platform/Geometry.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The card's window. It reports becoming and ceasing to be the key window to the dimming focus,
// after the change has finished.
class DetachedThumbnailWindow : public QWidget {
public:
    DetachedThumbnailWindow();

    uint32_t sourceWindowID = 0;
    QImage image;
    QImage icon;
    QString title;

    // Called for the card's gestures; the card view installs them. A pan begins at the press's
    // point and changes to each later one. A pan is cancelled when a new press comes while it
    // is open (its release was lost).
    struct Gestures {
        std::function<void(platform::CGPoint)> panBegan;
        std::function<void(platform::CGPoint)> panChanged;
        std::function<void()> panEnded;
        std::function<void()> panCancelled;
        std::function<void()> doubleClicked;
    };
    Gestures gestures;

    void becomeKey();
    void resignKey();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<platform::CGPoint> pressPoint_;
    bool panning_ = false;
};

class DetachedWindowView {
public:
    // Builds the card centred at `position` (clamped 8 points inside the visible frame), shows
    // it and makes it key. None, with nothing shown, when the image has no positive size. The
    // image's size is its device-independent one: a picture grabbed scaled down says the
    // window's own size through its device pixel ratio.
    static std::unique_ptr<DetachedWindowView> make(uint32_t sourceWindowID, const QImage& image,
                                                    const std::string& title,
                                                    platform::CGPoint position,
                                                    platform::CGRect originalRect);
    ~DetachedWindowView();
    DetachedWindowView(const DetachedWindowView&) = delete;
    DetachedWindowView& operator=(const DetachedWindowView&) = delete;

    // The card size for a window or image size: 135 points of screenshot height up to a 16:9
    // width-to-height ratio, 240 points of screenshot width beyond, plus the 4-point margins and
    // the 24-point header; 200 x 200 for a size without area.
    static platform::CGSize calculateSize(platform::CGSize size);

    // What a window's picture is grabbed to fit into: twice the largest picture a card shows
    // (240 x 135), so that the card draws it sharp without the whole window's pixels.
    static QSize pictureGrabSize();

    // Layout inside a card of the given size, in the card's own bottom-left based coordinates.
    static platform::CGRect headerFrame(platform::CGSize card);
    static platform::CGRect imageFrame(platform::CGSize card);

    // The card window's number, as the window system names it.
    uint32_t windowNumber() const;
    platform::CGRect getWindowFrame() const;
    void setWindowFrameOrigin(platform::CGPoint origin);
    void setWindowLevel(int level);
    int windowLevel() const;
    bool containsPoint(platform::CGPoint point) const;

    // Right after a card was made from a window being dragged: the card follows the pointer
    // until the button comes up (through the event tap), or, when the button is already up,
    // the window is returned at once.
    void setupInitialDragTracking();

    // Shows the card window again after it was hidden. A window manager forgets a hidden
    // window's desktop and states, so they are set again before it maps the card.
    void showAgain();

    // Closes the card window.
    void close();

    DetachedThumbnailWindow* window() const { return window_.data(); }
    const uint32_t sourceWindowID;
    const platform::CGRect originalWindowRect;

private:
    DetachedWindowView(uint32_t sourceWindowID, platform::CGRect originalRect);
    void setupMouseHandling();
    void handleDoubleClick();

    QPointer<DetachedThumbnailWindow> window_;
};
