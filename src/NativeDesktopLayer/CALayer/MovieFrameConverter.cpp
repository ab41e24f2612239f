#include "NativeDesktopLayer/CALayer/MovieFrameConverter.h"

MovieFrameConverter::MovieFrameConverter(std::shared_ptr<MovieFrameSlot> frames,
                                         std::function<void()> frameWaiting,
                                         MovieFrameConversion convert)
    : frames_(std::move(frames))
    , frameWaiting_(std::move(frameWaiting))
    , convert_(convert ? std::move(convert)
                       : [](const QVideoFrame& frame) { return frame.toImage(); })
    , thread_([this](const std::stop_token& stop) { run(stop); }) {}

// The thread is asked to stop and joined first, as the last member.
MovieFrameConverter::~MovieFrameConverter() = default;

void MovieFrameConverter::offer(uint64_t item, const QVideoFrame& frame) {
    {
        const std::lock_guard lock(mutex_);
        waiting_ = Waiting{item, frame};
    }
    wake_.notify_one();
}

void MovieFrameConverter::dropWaiting() {
    const std::lock_guard lock(mutex_);
    waiting_.reset();
}

void MovieFrameConverter::run(const std::stop_token& stop) {
    while (true) {
        Waiting next;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return waiting_.has_value(); })) {
                return;
            }
            next = std::move(*waiting_);
            waiting_.reset();
        }
        QImage image = convert_(next.frame);
        next.frame = QVideoFrame();
        publish(next.item, std::move(image));
    }
}

void MovieFrameConverter::publish(uint64_t item, QImage image) {
    bool wasEmpty = false;
    {
        const std::lock_guard lock(frames_->mutex);
        wasEmpty = !frames_->image.has_value();
        frames_->item = item;
        frames_->image = std::move(image);
    }
    if (wasEmpty && frameWaiting_) {
        frameWaiting_();
    }
}
