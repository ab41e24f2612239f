#pragma once

// The decoding side of MediaMoviePlayer, on the player's own thread: a media player and its
// video sink, made on that thread, playing one item at a time. Each frame is taken from the sink
// at once and handed to a converter on a thread of its own (MovieFrameConverter), so the sink's
// hand-over never waits on a conversion. The newest image waits in a slot shared with the main
// thread; the end and the failure of an item are reported through `Reports`.

#include "NativeDesktopLayer/CALayer/MovieFrameConverter.h"

#include <QObject>
#include <QUrl>
#include <QVideoFrame>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QMediaPlayer;
class QVideoSink;

class MovieDecoder : public QObject {
public:
    struct Reports {
        // A new image waits in the slot (called on the converting thread, at most once until
        // the slot is emptied).
        std::function<void()> frameWaiting;
        std::function<void(uint64_t item)> ended;
        std::function<void(uint64_t item, const std::string& error)> failed;
    };

    MovieDecoder(std::shared_ptr<MovieFrameSlot> frames, Reports reports,
                 MovieFrameConversion convert = {});

    // On the decoding thread.
    void setUp();
    void setItem(uint64_t item, const QUrl& url);
    void play();
    void pause();
    // Stops the player before it goes: a pipeline torn down while it plays calls back into it.
    void tearDown();

private:
    void frameArrived(const QVideoFrame& frame);

    Reports reports_;
    MovieFrameConverter converter_;
    QMediaPlayer* player_ = nullptr;
    QVideoSink* sink_ = nullptr;
    uint64_t item_ = 0;
};
