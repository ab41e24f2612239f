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
    // The owner may drop this player from a report, that is from within one of the media
    // player's own signals: it must not be deleted there, only later by the event loop.
    QObject::disconnect(player_, nullptr, context_.get(), nullptr);
    QObject::disconnect(sink_, nullptr, context_.get(), nullptr);
    context_.release()->deleteLater();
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
    // A copy: the callback may destroy this player.
    const auto ended = callbacks_.ended;
    if (ended) {
        ended();
    }
}

void MediaMoviePlayer::reportFailure(const std::string& error) {
    if (reported_) {
        return;
    }
    reported_ = true;
    const auto failed = callbacks_.failed;
    if (failed) {
        failed(error);
    }
}
