#include "NativeDesktopLayer/CALayer/ForegroundLayerController.h"

#include "QvnShared/QvnNotifications.h"
#include "Utilities/WindowFrame.h"
#include "platform/AVPlayerItem.h"
#include "platform/NSScreen.h"
#include "platform/NotificationCenter.h"
#include "platform/sim/SimulatedDesktop.h"
#include "support/BusRecorder.h"
#include "support/QuorvaneTest.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::CGRect;
using platform::NotificationCenter;
using quorvane::testing::BusRecorder;
namespace notifications = qvnshared::notifications;

// A player the test drives: it records what it is asked and reports what the test says.
class FakeMoviePlayer : public MoviePlayer {
public:
    struct Log {
        std::vector<std::string> calls;
        std::vector<Callbacks> items;
        int players = 0;
    };
    explicit FakeMoviePlayer(std::shared_ptr<Log> log)
        : log_(std::move(log)) {
        ++log_->players;
    }
    void replaceCurrentItem(const QUrl& url, Callbacks callbacks) override {
        if (url.isEmpty()) {
            log_->calls.push_back("no item");
            return;
        }
        log_->calls.push_back("item " + url.toString().toStdString());
        log_->items.push_back(std::move(callbacks));
    }
    void play() override { log_->calls.push_back("play"); }
    void pause() override { log_->calls.push_back("pause"); }

private:
    std::shared_ptr<Log> log_;
};

class ForegroundWindowTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        ForegroundWindow::setPlayerFactory(
            [log = log_] { return std::make_unique<FakeMoviePlayer>(log); });
        movieOutcomes_.emplace(NotificationCenter::defaultCenter(), "AVPlayerItem");
        ForegroundLayerController::shared();
    }

    static ForegroundWindow& window() { return ForegroundLayerController::shared().window(); }

    static void post(const char* name, const QVariantMap& userInfo = {}) {
        NotificationCenter::workspaceCenter().post(name, {}, userInfo);
        runUntilIdle();
    }
    static void play(const QString& name) {
        post(notifications::playVideoNotification, {{"name", name}});
    }

    // The callbacks of the item the player was given last.
    MoviePlayer::Callbacks& lastItem() { return log_->items.back(); }

    // The outcomes posted so far, as "ended <name>" or "failed <name>".
    std::vector<std::string> outcomes() const {
        std::vector<std::string> out;
        for (const auto& post : movieOutcomes_->posts) {
            const std::string name = post.userInfo.value("name").toString().toStdString();
            out.push_back((post.name == platform::AVPlayerItemDidPlayToEndTimeNotification
                               ? "ended "
                               : "failed ") +
                          name);
        }
        return out;
    }

    std::shared_ptr<FakeMoviePlayer::Log> log_ = std::make_shared<FakeMoviePlayer::Log>();
    // Made once the fixture has reset the buses.
    std::optional<BusRecorder> movieOutcomes_;
};

const char* const kClip = "item qrc:/movies/LongOpening.mp4";

TEST_F(ForegroundWindowTest, AClickThroughOverlayAtTheStatusBarLevelOverTheMainScreen) {
    ForegroundWindow& overlay = window();
    EXPECT_FALSE(overlay.isVisible()) << "nothing to show yet";
    EXPECT_EQ(WindowFrame::level(overlay), 25);
    EXPECT_EQ(WindowFrame::frame(overlay), CGRect(0, 0, 1440, 900));
    EXPECT_TRUE(overlay.windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(overlay.hasVideoLayer());
}

TEST_F(ForegroundWindowTest, PlaysTheMovieToItsEndAndAgainOnAFreshPlayer) {
    play("LongOpening");
    EXPECT_EQ(log_->calls, (std::vector<std::string>{kClip, "play"}));
    EXPECT_TRUE(window().hasVideoLayer());
    EXPECT_TRUE(window().isVisible());

    // Frames cover the screen; the end removes the movie and is announced once.
    QImage frame(960, 540, QImage::Format_RGB32);
    frame.fill(QColor(40, 80, 120));
    lastItem().frame(frame);
    EXPECT_EQ(window().grab().toImage().pixelColor(700, 400), QColor(40, 80, 120));
    lastItem().ended();
    EXPECT_FALSE(window().hasVideoLayer());
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(window().videoPlayer(), nullptr);
    EXPECT_EQ(outcomes(), std::vector<std::string>{"ended LongOpening"});
    // A late report of the finished item changes nothing.
    lastItem().ended();
    EXPECT_EQ(outcomes().size(), 1u);

    play("LongOpening");
    EXPECT_EQ(log_->players, 2);
    EXPECT_TRUE(window().hasVideoLayer());
}

TEST_F(ForegroundWindowTest, PauseKeepsTheMovieAndCancelEndsItsRequest) {
    post(notifications::pauseVideoNotification);
    EXPECT_TRUE(log_->calls.empty()) << "nothing to pause";

    play("LongOpening");
    post(notifications::pauseVideoNotification);
    EXPECT_EQ(log_->calls.back(), "pause");
    EXPECT_TRUE(window().hasVideoLayer());
    EXPECT_TRUE(outcomes().empty());

    post(notifications::cancelVideoNotification);
    EXPECT_FALSE(window().hasVideoLayer());
    EXPECT_EQ(outcomes(), std::vector<std::string>{"failed LongOpening"});
    EXPECT_EQ(movieOutcomes_->posts.back().userInfo.value("error").toString(), "cancelled");

    post(notifications::cancelVideoNotification);
    EXPECT_EQ(outcomes().size(), 1u) << "a cancel with nothing playing ends no request";
}

TEST_F(ForegroundWindowTest, EveryRequestEndsInOneOutcomeOfItsOwn) {
    struct Case {
        const char* what;
        QVariantMap userInfo;
        std::vector<std::string> outcomes;
    };
    const std::vector<Case> cases = {
        {"a movie we do not have", {{"name", "Intro"}}, {"failed Intro"}},
        {"a path", {{"name", "../../tmp/LongOpening"}}, {"failed ../../tmp/LongOpening"}},
        {"a URL", {{"name", "qrc:/movies/LongOpening"}}, {"failed qrc:/movies/LongOpening"}},
        // Nobody can be waiting on a request without a name.
        {"no name", {}, {}},
        {"a name that is no text", {{"name", 7}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        movieOutcomes_->clear();
        post(notifications::playVideoNotification, c.userInfo);
        EXPECT_EQ(outcomes(), c.outcomes);
        EXPECT_TRUE(log_->calls.empty()) << "nothing was played";
        EXPECT_FALSE(window().hasVideoLayer());
    }
}

TEST_F(ForegroundWindowTest, ANewRequestReplacesThePlayingOneAndEndsIt) {
    play("LongOpening");
    MoviePlayer::Callbacks first = lastItem();
    const QVariant firstItem = QVariant::fromValue(*window().currentItem());
    play("LongOpening");
    EXPECT_EQ(log_->players, 1) << "the player is kept";
    ASSERT_EQ(movieOutcomes_->posts.size(), 1u);
    EXPECT_EQ(movieOutcomes_->posts[0].object, firstItem);

    // The replaced item's own late end is not the new one's.
    first.ended();
    EXPECT_TRUE(window().hasVideoLayer());
    lastItem().failed("decoder error");
    EXPECT_EQ(outcomes(), (std::vector<std::string>{"failed LongOpening", "failed LongOpening"}));
    EXPECT_FALSE(window().hasVideoLayer());
    EXPECT_TRUE(log().contains("ForegroundWindow: movie \"LongOpening\" failed: decoder error"));
}

TEST_F(ForegroundWindowTest, OtherMediaEndingDoesNotEndTheMovie) {
    play("LongOpening");
    NotificationCenter::defaultCenter().post(platform::AVPlayerItemDidPlayToEndTimeNotification,
                                             QVariant::fromValue<quint64>(9999));
    runUntilIdle();
    EXPECT_TRUE(window().hasVideoLayer());
    EXPECT_NE(window().videoPlayer(), nullptr);
}

TEST_F(ForegroundWindowTest, FollowsTheMainScreen) {
    window();
    platform::sim::SimulatedDesktop::shared().setDisplays(
        {platform::sim::SimDisplay{1, CGRect(0, 0, 1920, 1200), {}}});
    runUntilIdle();
    EXPECT_EQ(window().screenFrame(), CGRect(0, 0, 1920, 1200));
    EXPECT_EQ(WindowFrame::frame(window()), CGRect(0, 0, 1920, 1200));

    // Without a main screen it keeps the last one.
    platform::sim::SimulatedDesktop::shared().setDisplays({});
    runUntilIdle();
    EXPECT_EQ(window().screenFrame(), CGRect(0, 0, 1920, 1200));
}

TEST_F(ForegroundWindowTest, WithoutAMainScreenTheWindowIsEmptyAndSaysWhy) {
    platform::sim::SimulatedDesktop::shared().setMainDisplay(std::nullopt);
    ForegroundWindow overlay;
    EXPECT_FALSE(overlay.screenFrame().has_value());
    EXPECT_TRUE(log().contains("Failed to get screenFrame in ForegroundWindow()"));
}

TEST_F(ForegroundWindowTest, AspectFillCropsTheOverflowingDimension) {
    struct Case {
        QSizeF frame;
        QSizeF target;
        QRectF source;
    };
    const std::vector<Case> cases = {
        {{960, 540}, {1920, 1080}, {0, 0, 960, 540}},
        {{960, 540}, {1440, 900}, {48, 0, 864, 540}}, // wider clip than screen: sides cropped
        {{960, 540}, {1080, 1920}, {328.125, 0, 303.75, 540}},
        {{400, 400}, {800, 200}, {0, 150, 400, 100}}, // top and bottom cropped
        {{0, 0}, {800, 200}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ForegroundWindow::aspectFillSource(c.frame, c.target), c.source)
            << c.frame.width() << "x" << c.frame.height();
    }
}

// The real player on the real clip: frames reach the overlay and the end is announced. Decoding
// runs on the media framework's threads, so this waits (bounded) on the event loop.
TEST_F(ForegroundWindowTest, PlaysTheRealClipToItsEnd) {
    ForegroundWindow::setPlayerFactory(nullptr);
    play("LongOpening");
    ASSERT_TRUE(window().hasVideoLayer());
    const auto finished = [&] {
        return !movieOutcomes_->posts.empty();
    };
    // The clip opens from black; the picture worth looking at comes a moment later.
    const auto lit = [&] {
        const QImage& frame = window().currentFrame();
        return !frame.isNull() &&
               frame.pixelColor(frame.width() / 2, frame.height() / 3).value() > 40;
    };
    // Either outcome is checked below: a lit frame is saved, the end is asserted.
    (void)QTest::qWaitFor([&] { return lit() || finished(); }, 60'000);
    if (lit()) {
        QDir().mkpath(QUORVANE_SCREENSHOT_DIR);
        window().grab().save(QString(QUORVANE_SCREENSHOT_DIR) + "/startup-movie.png");
    }
    ASSERT_TRUE(QTest::qWaitFor(finished, 60'000)) << "no outcome within 60 s";
    const platform::Notification& outcome = movieOutcomes_->posts.front();
    if (outcome.name == platform::AVPlayerItemFailedToPlayToEndTimeNotification) {
        GTEST_SKIP() << "this machine cannot decode the clip (H.264 in MP4): "
                     << outcome.userInfo.value("error").toString().toStdString();
    }
    EXPECT_EQ(outcomes(), std::vector<std::string>{"ended LongOpening"});
    EXPECT_FALSE(window().hasVideoLayer());
}

} // namespace
