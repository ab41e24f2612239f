#include "NativeDesktopLayer/CALayer/MovieDecoder.h"

#include <QMediaPlayer>
#include <QVideoSink>

MovieDecoder::MovieDecoder(std::shared_ptr<MovieFrameSlot> frames, Reports reports,
                           MovieFrameConversion convert)
    : reports_(std::move(reports))
    , converter_(std::move(frames), reports_.frameWaiting, std::move(convert)) {}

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
    converter_.dropWaiting();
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
    if (frame.isValid()) {
        converter_.offer(item_, frame);
    }
}
