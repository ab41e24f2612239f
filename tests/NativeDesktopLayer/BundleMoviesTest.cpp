#include "NativeDesktopLayer/CALayer/BundleMovies.h"
#include "NativeDesktopLayer/CALayer/MediaMoviePlayer.h"

#include "support/QuorvaneTest.h"

#include <QFile>
#include <QMediaPlayer>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using BundleMoviesTest = quorvane::testing::QuorvaneTest;

TEST_F(BundleMoviesTest, OnlyPlainNamesOfTheProgramsOwnMoviesAreFound) {
    struct Case {
        const char* name;
        bool found;
    };
    const std::vector<Case> cases = {
        {"LongOpening", true},
        {"ShortOpening", false}, // plain, but not one of ours
        {"", false},
        {"LongOpening.mp4", false},
        {"../movies/LongOpening", false},
        {"movies/LongOpening", false},
        {"/movies/LongOpening", false},
        {":/movies/LongOpening", false},
        {"qrc:/movies/LongOpening", false},
        {"file:///etc/passwd", false},
        {"LongOpening\\", false},
        {"Long Opening", false},
        {"LongOpening\n", false},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = BundleMovies::url(QString::fromUtf8(c.name));
        EXPECT_EQ(url.has_value(), c.found) << c.name;
    }
    EXPECT_EQ(BundleMovies::url("LongOpening"), QUrl("qrc:/movies/LongOpening.mp4"));
    EXPECT_FALSE(BundleMovies::isPlainName(QString(65, 'a')));
}

TEST_F(BundleMoviesTest, TheStartupMovieIsASmallClip) {
    ASSERT_TRUE(BundleMovies::url("LongOpening"));
    QFile clip(":/movies/LongOpening.mp4");
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    EXPECT_GT(clip.size(), 10'000);
    EXPECT_LT(clip.size(), 400'000);
}

// Plays the compiled-in clip with Qt Multimedia to its end, on the real event loop: decoding
// runs on the media framework's own threads, so this waits (bounded) for its events.
TEST_F(BundleMoviesTest, TheStartupMoviePlaysToItsEnd) {
    MediaMoviePlayer player;
    int frames = 0;
    QImage lastFrame;
    bool ended = false;
    std::optional<std::string> failure;
    player.replaceCurrentItem(*BundleMovies::url("LongOpening"), {[&](const QImage& frame) {
                                                                      ++frames;
                                                                      lastFrame = frame;
                                                                  },
                                                                  [&] { ended = true; },
                                                                  [&](const std::string& error) {
                                                                      failure = error;
                                                                  }});
    player.play();
    // Generous: the clip lasts 2.5 s, but a loaded machine starts the media framework slowly.
    const bool done = QTest::qWaitFor([&] { return ended || failure.has_value(); }, 60'000);
    if (failure) {
        GTEST_SKIP() << "this machine cannot decode the clip (H.264 in MP4): " << *failure;
    }
    ASSERT_TRUE(done) << "neither an end nor a failure within 60 s";
    EXPECT_TRUE(ended);
    // Playback keeps time, so a loaded machine drops frames: only some need to arrive.
    EXPECT_GT(frames, 0);
    EXPECT_EQ(lastFrame.size(), QSize(960, 540));
}

// The owner drops the player from its failure report, from within the media framework's
// own signal.
TEST_F(BundleMoviesTest, APlayerMayBeDroppedFromItsOwnFailureReport) {
    const QString path = homePath() + "/broken.mp4";
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();

    auto player = std::make_unique<MediaMoviePlayer>();
    std::optional<std::string> failure;
    player->replaceCurrentItem(QUrl::fromLocalFile(path), {nullptr, [] {},
                                                           [&](const std::string& error) {
                                                               failure = error;
                                                               player.reset();
                                                           }});
    player->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure.has_value(); }, 60'000));
    EXPECT_EQ(player, nullptr);
    // Whatever the media framework still delivers finds no player.
    QTest::qWait(0);
}

} // namespace
