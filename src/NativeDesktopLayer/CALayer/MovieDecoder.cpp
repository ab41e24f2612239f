#include "NativeDesktopLayer/CALayer/MovieDecoder.h"

#include <QMediaPlayer>
#include <QMetaObject>
#include <QVideoSink>

MovieDecoder::MovieDecoder(std::shared_ptr<MovieFrameSlot> frames, Reports reports)
    : frames_(std::move(frames))
    , reports_(std::move(reports)) {}

void MovieDecoder::setUp() {
    player_ = new QMediaPlayer(this);
    sink_ = new QVideoSink(this);
    player_->setVideoSink(sink_);
    QObject::connect(sink_, &QVideoSink::videoFrameChanged, this,
                     [this](const QVideoFrame& frame) { frameArrived(frame); });
    QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, this,
                     [this](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::EndOfMedia) {
                             reports_.ended(item_);
                         } else if (status == QMediaPlayer::InvalidMedia) {
                             reports_.failed(item_, "the movie cannot be played");
                         }
                     });
    QObject::connect(player_, &QMediaPlayer::errorOccurred, this,
                     [this](QMediaPlayer::Error error, const QString& text) {
                         if (error != QMediaPlayer::NoError) {
                             reports_.failed(item_, text.toStdString());
                         }
                     });
}

void MovieDecoder::setItem(uint64_t item, const QUrl& url) {
    // What the old item still reports while the source changes carries its number.
    player_->stop();
    pending_ = QVideoFrame();
    item_ = item;
    player_->setSource(url);
}

void MovieDecoder::play() {
    player_->play();
}

void MovieDecoder::pause() {
    player_->pause();
}

void MovieDecoder::tearDown() {
    if (!player_) {
        return;
    }
    player_->stop();
    QObject::disconnect(sink_, nullptr, this, nullptr);
    QObject::disconnect(player_, nullptr, this, nullptr);
}

void MovieDecoder::frameArrived(const QVideoFrame& frame) {
    if (!frame.isValid()) {
        return;
    }
    pending_ = frame;
    if (!conversionQueued_) {
        conversionQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { convertFrame(); }, Qt::QueuedConnection);
    }
}

void MovieDecoder::convertFrame() {
    conversionQueued_ = false;
    if (!pending_.isValid()) {
        return;
    }
    QImage image = pending_.toImage();
    pending_ = QVideoFrame();
    bool wasEmpty = false;
    {
        const std::lock_guard lock(frames_->mutex);
        wasEmpty = !frames_->image.has_value();
        frames_->item = item_;
        frames_->image = std::move(image);
    }
    if (wasEmpty) {
        reports_.frameWaiting();
    }
}
