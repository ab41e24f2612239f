#pragma once

// The movie player on Qt Multimedia: decodes into a video sink, so every frame arrives as an
// image the foreground window draws, and plays no sound.
//
// The media player and its sink live on a thread of their own (MovieDecoder). Qt's GStreamer
// sink hands each decoded frame to the thread of the video sink and waits for it at most
// 0.3 s; a hand-over that thread has begun but not finished by then fails the whole pipeline
// ("Internal data stream error"). On the main thread, busy while the program starts and
// converting each frame into an image, that happened on a loaded machine. The decoding thread
// does nothing else and takes each frame over at once; a third thread converts the newest frame
// into an image, which then reaches the main thread.

#include "NativeDesktopLayer/CALayer/MoviePlayer.h"

#include <QObject>
#include <QThread>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class MovieDecoder;
struct MovieFrameSlot;
class QImage;
class QVideoFrame;

class MediaMoviePlayer : public MoviePlayer {
public:
    // Without `convert`, a frame becomes an image through `QVideoFrame::toImage`.
    explicit MediaMoviePlayer(std::function<QImage(const QVideoFrame&)> convert = {});
    ~MediaMoviePlayer() override;

    void replaceCurrentItem(const QUrl& url, Callbacks callbacks) override;
    void play() override;
    void pause() override;

    // The thread the player decodes on. For tests.
    QThread* decodingThread() const { return thread_.get(); }

private:
    void takeFrame();
    void reportEnd(uint64_t item);
    void reportFailure(uint64_t item, const std::string& error);

    // Its own, or left running at the end (see platform::ThreadsLeftRunning).
    std::unique_ptr<QThread> thread_;
    // Lives on `thread_`; deleted there.
    MovieDecoder* decoder_ = nullptr;
    // Receives the decoder's reports on the main thread.
    std::unique_ptr<QObject> context_;
    std::shared_ptr<MovieFrameSlot> frames_;
    Callbacks callbacks_;
    // Numbers the items, so that what a replaced item still reports is recognised and dropped.
    uint64_t item_ = 0;
    bool reported_ = true;
    // Cleared first on destruction, so a report already on its way finds the player gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
