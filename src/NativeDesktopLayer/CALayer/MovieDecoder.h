#pragma once

// The decoding side of MediaMoviePlayer, on the player's own thread: a media player and its
// video sink, made on that thread, playing one item at a time. Each frame is taken from the sink
// at once and converted to an image afterwards, in a later turn of the thread's event loop, so
// the sink's hand-over never waits on the conversion. The newest image waits in a slot shared
// with the main thread; the end and the failure of an item are reported through `Reports`.

#include <QImage>
#include <QObject>
#include <QUrl>
#include <QVideoFrame>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QMediaPlayer;
class QVideoSink;

// The newest image of an item not yet taken by the main thread.
struct MovieFrameSlot {
    std::mutex mutex;
    uint64_t item = 0;
    std::optional<QImage> image;
};

class MovieDecoder : public QObject {
public:
    struct Reports {
        // A new image waits in the slot (called on the decoding thread, at most once until the
        // slot is emptied).
        std::function<void()> frameWaiting;
        std::function<void(uint64_t item)> ended;
        std::function<void(uint64_t item, const std::string& error)> failed;
    };

    MovieDecoder(std::shared_ptr<MovieFrameSlot> frames, Reports reports);

    // On the decoding thread.
    void setUp();
    void setItem(uint64_t item, const QUrl& url);
    void play();
    void pause();
    // Stops the player before it goes: a pipeline torn down while it plays calls back into it.
    void tearDown();

private:
    void frameArrived(const QVideoFrame& frame);
    void convertFrame();

    std::shared_ptr<MovieFrameSlot> frames_;
    Reports reports_;
    QMediaPlayer* player_ = nullptr;
    QVideoSink* sink_ = nullptr;
    uint64_t item_ = 0;
    QVideoFrame pending_;
    bool conversionQueued_ = false;
};
