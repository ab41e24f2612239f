#include "NativeDesktopLayer/CALayer/MediaMoviePlayer.h"

#include "NativeDesktopLayer/CALayer/MovieDecoder.h"
#include "platform/ThreadsLeftRunning.h"

#include <QMetaObject>

MediaMoviePlayer::MediaMoviePlayer(std::function<QImage(const QVideoFrame&)> convert)
    : context_(std::make_unique<QObject>())
    , frames_(std::make_shared<MovieFrameSlot>()) {
    // The reports hop to the main thread through the context, which outlives the decoder; a
    // report that arrives there after this player went lands nowhere.
    QObject* context = context_.get();
    auto onMain = [context, alive = std::weak_ptr<int>(lifetime_)](std::function<void()> work) {
        QMetaObject::invokeMethod(
            context,
            [alive, work = std::move(work)] {
                if (!alive.expired()) {
                    work();
                }
            },
            Qt::QueuedConnection);
    };
    MovieDecoder::Reports reports;
    reports.frameWaiting = [this, onMain] {
        onMain([this] { takeFrame(); });
    };
    reports.ended = [this, onMain](uint64_t item) {
        onMain([this, item] { reportEnd(item); });
    };
    reports.failed = [this, onMain](uint64_t item, const std::string& error) {
        onMain([this, item, error] { reportFailure(item, error); });
    };
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName("Movie");
    decoder_ = new MovieDecoder(frames_, std::move(reports), std::move(convert));
    decoder_->moveToThread(thread_.get());
    thread_->start();
    MovieDecoder* decoder = decoder_;
    QMetaObject::invokeMethod(
        decoder, [decoder] { decoder->setUp(); }, Qt::QueuedConnection);
}

MediaMoviePlayer::~MediaMoviePlayer() {
    reported_ = true;
    lifetime_.reset();
    // The decoder goes on its own thread, its player stopped first; the reports it still sends
    // on the way reach the context and find this player gone. Its thread ends after it. A thread
    // still making its player (GStreamer reading its plugins, seconds on a fresh start) is not
    // waited for, so the context stays until the decoder is gone; and the owner may drop this
    // player from a report, that is from within a call on the context: it is deleted only later,
    // by the event loop.
    MovieDecoder* decoder = decoder_;
    QObject* context = context_.release();
    QMetaObject::invokeMethod(
        decoder,
        [decoder, context] {
            decoder->tearDown();
            delete decoder;
            context->deleteLater();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    platform::ThreadsLeftRunning::endOrLeave(std::move(thread_));
}

void MediaMoviePlayer::replaceCurrentItem(const QUrl& url, Callbacks callbacks) {
    const uint64_t item = ++item_;
    callbacks_ = std::move(callbacks);
    reported_ = url.isEmpty();
    MovieDecoder* decoder = decoder_;
    QMetaObject::invokeMethod(
        decoder, [decoder, item, url] { decoder->setItem(item, url); }, Qt::QueuedConnection);
}

void MediaMoviePlayer::play() {
    MovieDecoder* decoder = decoder_;
    QMetaObject::invokeMethod(
        decoder, [decoder] { decoder->play(); }, Qt::QueuedConnection);
}

void MediaMoviePlayer::pause() {
    MovieDecoder* decoder = decoder_;
    QMetaObject::invokeMethod(
        decoder, [decoder] { decoder->pause(); }, Qt::QueuedConnection);
}

void MediaMoviePlayer::takeFrame() {
    std::optional<QImage> image;
    uint64_t item = 0;
    {
        const std::lock_guard lock(frames_->mutex);
        image.swap(frames_->image);
        item = frames_->item;
    }
    if (!image || reported_ || item != item_ || !callbacks_.frame) {
        return;
    }
    callbacks_.frame(*image);
}

void MediaMoviePlayer::reportEnd(uint64_t item) {
    if (reported_ || item != item_) {
        return;
    }
    reported_ = true;
    // A copy: the callback may destroy this player.
    const auto ended = callbacks_.ended;
    if (ended) {
        ended();
    }
}

void MediaMoviePlayer::reportFailure(uint64_t item, const std::string& error) {
    if (reported_ || item != item_) {
        return;
    }
    reported_ = true;
    const auto failed = callbacks_.failed;
    if (failed) {
        failed(error);
    }
}
