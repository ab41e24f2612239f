#include "NativeDesktopLayer/CALayer/MediaMoviePlayer.h"

#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

MediaMoviePlayer::MediaMoviePlayer()
    : context_(std::make_unique<QObject>()) {
    // Owned by the context, so they go before this object's members.
    player_ = new QMediaPlayer(context_.get());
    sink_ = new QVideoSink(context_.get());
    player_->setVideoSink(sink_);

    QObject::connect(sink_, &QVideoSink::videoFrameChanged, context_.get(),
                     [this](const QVideoFrame& frame) {
                         if (!reported_ && callbacks_.frame && frame.isValid()) {
                             callbacks_.frame(frame.toImage());
                         }
                     });
    QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, context_.get(),
                     [this](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::EndOfMedia) {
                             reportEnd();
                         } else if (status == QMediaPlayer::InvalidMedia) {
                             reportFailure("the movie cannot be played");
                         }
                     });
    QObject::connect(player_, &QMediaPlayer::errorOccurred, context_.get(),
                     [this](QMediaPlayer::Error error, const QString& text) {
                         if (error != QMediaPlayer::NoError) {
                             reportFailure(text.toStdString());
                         }
                     });
}

MediaMoviePlayer::~MediaMoviePlayer() {
    reported_ = true;
    player_->stop();
    context_.reset();
}

void MediaMoviePlayer::replaceCurrentItem(const QUrl& url, Callbacks callbacks) {
    // Whatever the old item still reports while the source changes belongs to it, not to the
    // new one.
    reported_ = true;
    player_->stop();
    player_->setSource(url);
    callbacks_ = std::move(callbacks);
    reported_ = url.isEmpty();
}

void MediaMoviePlayer::play() {
    player_->play();
}

void MediaMoviePlayer::pause() {
    player_->pause();
}

void MediaMoviePlayer::reportEnd() {
    if (reported_) {
        return;
    }
    reported_ = true;
    if (callbacks_.ended) {
        callbacks_.ended();
    }
}

void MediaMoviePlayer::reportFailure(const std::string& error) {
    if (reported_) {
        return;
    }
    reported_ = true;
    if (callbacks_.failed) {
        callbacks_.failed(error);
    }
}
