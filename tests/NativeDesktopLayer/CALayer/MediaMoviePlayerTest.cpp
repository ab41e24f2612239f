// The start-up movie on the real player (Qt Multimedia with GStreamer), started again and again
// while the main thread is as busy as it is when the program starts: each time, the main thread
// stays away for longer than Qt's sink waits for a frame's hand-over (0.3 s), from within the
// drawing of a frame. Every start plays to its end, also while turning a frame into an image
// takes longer than that wait.

#include "NativeDesktopLayer/CALayer/MediaMoviePlayer.h"
#include "NativeDesktopLayer/CALayer/BundleMovies.h"
#include "platform/ThreadsLeftRunning.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSemaphore>
#include <QTest>

#include <QVideoFrame>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

// Keeps the calling thread busy, as start-up work on the main thread does.
void busyFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
    }
}

// How a movie played: to its end, to a failure, or neither within 30 s.
struct Outcome {
    bool ended = false;
    std::optional<std::string> failure;
};

// Plays `movie` on `player`, serving the main thread's events, until it ends or fails or 30 s
// have passed. The outcome is shared with the callbacks, which the player keeps.
Outcome play(MediaMoviePlayer& player, const QUrl& movie,
             std::function<void(const QImage&)> frame) {
    const auto outcome = std::make_shared<Outcome>();
    player.replaceCurrentItem(movie, {std::move(frame), [outcome] { outcome->ended = true; },
                                      [outcome](const std::string& error) {
                                          outcome->failure = error;
                                      }});
    player.play();
    QElapsedTimer waited;
    waited.start();
    while (!outcome->ended && !outcome->failure && waited.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return *outcome;
}

TEST(MediaMoviePlayerTest, EveryStartPlaysToItsEndWhileTheMainThreadIsBusy) {
    const std::optional<QUrl> movie = BundleMovies::url("LongOpening");
    ASSERT_TRUE(movie);
    constexpr int kStarts = 30;
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        int frames = 0;
        Outcome outcome;
        {
            MediaMoviePlayer player;
            outcome = play(player, *movie, [&](const QImage& frame) {
                EXPECT_FALSE(frame.isNull());
                // The third frame drawn comes during a long stretch of other work.
                if (++frames == 3) {
                    busyFor(400);
                }
            });
        }
        ASSERT_FALSE(outcome.failure) << *outcome.failure;
        ASSERT_TRUE(outcome.ended) << "no end within 30 s, " << frames << " frames";
        EXPECT_GE(frames, 3);
    }
}

// Holds every conversion until released: a conversion as slow as it gets on a loaded machine.
class HeldConversion {
public:
    QImage convert(const QVideoFrame& frame) {
        std::unique_lock lock(mutex_);
        ++started_;
        releasedChanged_.wait(lock, [this] { return released_; });
        return frame.toImage();
    }

    void release() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        releasedChanged_.notify_all();
    }

    int started() {
        const std::lock_guard lock(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
    int started_ = 0;
};

// Releases the conversions when the test leaves, before the player waits for its threads.
struct ReleaseOnExit {
    HeldConversion& conversion;
    ~ReleaseOnExit() { conversion.release(); }
};

TEST(MediaMoviePlayerTest, TheMoviePlaysToItsEndWhileAFrameTakesLongerToConvertThanTheSinkWaits) {
    const std::optional<QUrl> movie = BundleMovies::url("LongOpening");
    ASSERT_TRUE(movie);
    HeldConversion conversion;
    MediaMoviePlayer player(
        [&conversion](const QVideoFrame& frame) { return conversion.convert(frame); });
    const ReleaseOnExit releaseOnExit{conversion};
    const Outcome outcome = play(player, *movie, [](const QImage&) {});
    EXPECT_EQ(conversion.started(), 1) << "one conversion held, none other begun";
    ASSERT_FALSE(outcome.failure) << *outcome.failure;
    EXPECT_TRUE(outcome.ended) << "no end within 30 s while the first frame's conversion was held";
}

// A player dropped while its thread is still busy, as when the program quits while GStreamer
// reads its plugins for the start-up movie (seconds on a fresh start), does not wait for that
// thread: the quit waited as long. The thread is left running and goes once it has ended.
TEST(MediaMoviePlayerTest, APlayerGoesAtOnceWhileItsThreadIsStillBusy) {
    auto player = std::make_unique<MediaMoviePlayer>();
    const QPointer<QThread> thread = player->decodingThread();
    ASSERT_TRUE(thread);
    // Busy until the test lets it go, like a library's set-up that cannot be cut short.
    QSemaphore settingUp;
    auto* setUp = new QObject();
    setUp->moveToThread(thread);
    QMetaObject::invokeMethod(
        setUp,
        [&settingUp, setUp] {
            settingUp.acquire();
            delete setUp;
        },
        Qt::QueuedConnection);

    player.reset();
    EXPECT_TRUE(platform::ThreadsLeftRunning::any());
    EXPECT_TRUE(thread && thread->isRunning());

    settingUp.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 30000));
    EXPECT_FALSE(platform::ThreadsLeftRunning::any());
}

} // namespace
