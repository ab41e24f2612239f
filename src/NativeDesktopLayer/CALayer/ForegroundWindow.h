#pragma once

// The foreground overlay: a transparent, click-through window over the whole main screen, just
// below the Explorer window's level (the status-bar level, 25) and above every application
// window; the Explorer and its backdrop stand in front of it. It carries the overlap markers in its
// feedback layer (drawn by the overlap indicator; "qvnShowFGFeedback" with "on" and
// "qvnRedrawFGFeedback" on the desktop-layer bus) and plays a movie of the program's own on request
// ("qvnPlayVideo" with "name", "qvnPauseVideo", "qvnCancelVideo"), full-screen with aspect fill,
// above the markers. It follows screen changes. It is on screen only while it shows something:
// without a compositing manager a transparent window would cover the desktop in black, so markers
// alone show through a window cut to their shape.
//
// Every play request ends in exactly one outcome on the default centre, posted for that request
// only (platform/AVPlayerItem.h): played to the end, or failed — also for a name that is not
// one of our movies, for a cancel and for a request replaced by a newer one, so whoever waits
// on a movie never waits forever. An outcome carries the movie's "name" and its item number.

#include "NativeDesktopLayer/CALayer/MoviePlayer.h"
#include "platform/CALayer.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

class ForegroundWindow : public QWidget {
public:
    ForegroundWindow();
    ~ForegroundWindow() override;

    // The area the window covers, bottom-left based: the main screen's frame, none without one.
    const std::optional<platform::CGRect>& screenFrame() const { return screenFrame_; }

    // The content view's layer, bottom-left based over the screen frame.
    platform::CALayer& contentLayer() const { return *contentLayer_; }
    // The markers' parent layer, present only while markers may be shown.
    const std::shared_ptr<platform::CALayer>& feedbackLayer() const { return feedbackLayer_; }
    // The marker layers now inside the feedback layer.
    const std::vector<std::shared_ptr<platform::CAShapeLayer>>& feedbackSubLayers() const {
        return feedbackSubLayers_;
    }
    // Makes the feedback layer (not yet attached to the content layer); none without a screen.
    void createFeedbackLayer();
    void destroyFeedbackLayer();
    // Draws the current markers anew into the feedback layer.
    void redrawFeedbackLayer();
    // What the overlay shows, one pixel per point, transparent where it shows nothing.
    QImage snapshot() const;

    // Movie state, for the drawing and the tests.
    bool hasVideoLayer() const { return videoVisible_; }
    MoviePlayer* videoPlayer() const { return videoPlayer_.get(); }
    // The playing request's item number and movie name; none while idle.
    std::optional<uint64_t> currentItem() const { return currentItem_; }
    const QImage& currentFrame() const { return currentFrame_; }

    void createVideoLayer();
    void destroyVideoLayer();

    // The player every new movie plays on; Qt Multimedia unless a test installs its own.
    static void setPlayerFactory(MoviePlayer::Factory factory);

    // The part of a frame of that size that aspect fill shows in the target size: centred, the
    // frame's aspect ratio kept, the overflowing dimension cropped.
    static QRectF aspectFillSource(QSizeF frame, QSizeF target);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setupObservers();
    void play(const QString& name);
    void pause();
    void cancel();
    void followScreen();
    void showFeedback(bool on);
    // On screen while a movie or a marker shows; off screen otherwise.
    void updateOnScreen();
    void paintContent(QPainter& painter) const;
    void itemEnded(uint64_t item);
    void itemFailed(uint64_t item, const std::string& error);
    // Posts the outcome of `item`, which is no longer current.
    void postOutcome(const char* notification, uint64_t item, const QString& name,
                     const std::string& error = {});

    std::optional<platform::CGRect> screenFrame_;
    std::shared_ptr<platform::CALayer> contentLayer_;
    std::shared_ptr<platform::CALayer> feedbackLayer_;
    std::vector<std::shared_ptr<platform::CAShapeLayer>> feedbackSubLayers_;
    std::unique_ptr<MoviePlayer> videoPlayer_;
    bool videoVisible_ = false;
    QImage currentFrame_;
    std::optional<uint64_t> currentItem_;
    QString currentName_;
    uint64_t nextItem_ = 1;
    // Cleared first on destruction, so work queued by an observer finds the window gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::vector<platform::ScopedObserver> observers_;
};
