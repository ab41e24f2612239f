#pragma once

// Turns the movie's newest frame into an image on a thread of its own, so the decoding thread
// takes every frame from Qt's sink at once however long a conversion takes: the sink fails the
// whole movie when a hand-over waits longer than 0.3 s, and one conversion on a loaded machine
// can take that long. A frame offered while another converts replaces any frame still waiting;
// only the newest is converted next. Each image goes into the slot shared with the main thread.

#include <QImage>
#include <QVideoFrame>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

// The newest image of an item not yet taken by the main thread.
struct MovieFrameSlot {
    std::mutex mutex;
    uint64_t item = 0;
    std::optional<QImage> image;
};

using MovieFrameConversion = std::function<QImage(const QVideoFrame&)>;

class MovieFrameConverter {
public:
    // `frameWaiting` is called on the converting thread when an image lands in an empty slot.
    // Without `convert`, a frame is converted by `QVideoFrame::toImage`.
    MovieFrameConverter(std::shared_ptr<MovieFrameSlot> frames, std::function<void()> frameWaiting,
                        MovieFrameConversion convert = {});
    // Lets a conversion in progress finish, then stops the thread; waiting frames are dropped.
    ~MovieFrameConverter();

    MovieFrameConverter(const MovieFrameConverter&) = delete;
    MovieFrameConverter& operator=(const MovieFrameConverter&) = delete;

    void offer(uint64_t item, const QVideoFrame& frame);
    // Forgets the frame still waiting, as when the item changes.
    void dropWaiting();

private:
    struct Waiting {
        uint64_t item = 0;
        QVideoFrame frame;
    };

    void run(const std::stop_token& stop);
    void publish(uint64_t item, QImage image);

    std::shared_ptr<MovieFrameSlot> frames_;
    std::function<void()> frameWaiting_;
    MovieFrameConversion convert_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<Waiting> waiting_;
    // Last: it starts once everything it reads is in place, and stops first.
    std::jthread thread_;
};
