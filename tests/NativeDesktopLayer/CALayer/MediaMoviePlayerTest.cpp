// The start-up movie on the real player (Qt Multimedia with GStreamer), started again and again
// while the main thread is as busy as it is when the program starts: each time, the main thread
// stays away for longer than Qt's sink waits for a frame's hand-over (0.3 s), from within the
// drawing of a frame. Every start plays to its end.

#include "NativeDesktopLayer/CALayer/MediaMoviePlayer.h"
#include "NativeDesktopLayer/CALayer/BundleMovies.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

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

TEST(MediaMoviePlayerTest, EveryStartPlaysToItsEndWhileTheMainThreadIsBusy) {
    const std::optional<QUrl> movie = BundleMovies::url("LongOpening");
    ASSERT_TRUE(movie);
    constexpr int kStarts = 30;
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        int frames = 0;
        bool ended = false;
        std::optional<std::string> failure;
        {
            MediaMoviePlayer player;
            player.replaceCurrentItem(*movie, {[&](const QImage& frame) {
                                                   EXPECT_FALSE(frame.isNull());
                                                   // The third frame drawn comes during a
                                                   // long stretch of other work.
                                                   if (++frames == 3) {
                                                       busyFor(400);
                                                   }
                                               },
                                               [&] { ended = true; },
                                               [&](const std::string& error) {
                                                   failure = error;
                                               }});
            player.play();
            QElapsedTimer waited;
            waited.start();
            while (!ended && !failure && waited.elapsed() < 30000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            }
        }
        ASSERT_FALSE(failure) << *failure;
        ASSERT_TRUE(ended) << "no end within 30 s, " << frames << " frames";
        EXPECT_GE(frames, 3);
    }
}

} // namespace
