// Thumbnail cards on a real X server under openbox: a real client window detached into a card
// is minimised, its card is a window of ours on every desktop and above ordinary windows,
// showing the window's picture; restoring brings the window back at its frame.

#include "support/QuorvaneTest.h"
#include "support/X11TestSupport.h"

#include "NativeDesktopLayer/CALayer/DetachedWindowView.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/DimmingFocusManager.h"
#include "QvnShared/AppInfo.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/Rect.h"
#include "QvnShared/WinInfo.h"
#include "platform/Desktop.h"
#include "platform/RunningApplication.h"
#include "platform/SharedInstances.h"
#include "platform/WindowCompositing.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11WindowCompositing.h"

#include <QImage>

#include <algorithm>

namespace {

using namespace quorvane::testing::x11;
using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using platform::x11::X11Desktop;
using qvnshared::WinInfo;

constexpr int kClientColour = 0xe76f51;

bool near(QRgb a, int rgb, int tolerance = 8) {
    return std::abs(qRed(a) - ((rgb >> 16) & 0xff)) <= tolerance &&
           std::abs(qGreen(a) - ((rgb >> 8) & 0xff)) <= tolerance &&
           std::abs(qBlue(a) - (rgb & 0xff)) <= tolerance;
}

bool has(const std::vector<std::string>& states, const std::string& state) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

class ThumbnailCardX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        platform::WindowCompositing::install(
            std::make_shared<platform::x11::X11WindowCompositing>());
        desktop_ = X11Desktop::open();
        ASSERT_TRUE(desktop_);
        platform::Desktop::setBackend(desktop_.get());
        // As the preload makes them: the focused card is the one the system focuses.
        DetachedWindowManager::shared();
        DimmingFocusManager::shared();
    }
    void TearDown() override {
        client_.reset();
        platform::SharedInstances::resetAll();
        platform::Desktop::setBackend(nullptr);
        desktop_.reset();
        platform::WindowCompositing::install(nullptr);
        QuorvaneTest::TearDown();
    }

    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
        return waitUntil(
            [&] {
                desktop_->processPendingEvents();
                runUntilIdle();
                return condition();
            },
            timeout, &probe_);
    }

    // A real client window registered in the model the way window tracking registers it.
    uint32_t startClient(const QString& geometry) {
        client_ = std::make_unique<TestClient>(QStringList{"--title", "Card source", "--geometry",
                                                           geometry, "--color",
                                                           QString::number(kClientColour, 16)});
        EXPECT_TRUE(client_->start());
        const uint32_t window = client_->window();
        EXPECT_TRUE(waitFor([&] {
            const auto ids = desktop_->clientWindows();
            return std::find(ids.begin(), ids.end(), window) != ids.end();
        }));
        const auto pid = static_cast<int32_t>(client_->pid());
        const auto app = platform::RunningApplication::withProcessIdentifier(pid);
        EXPECT_TRUE(app);
        const std::string bundle = app ? app->bundleIdentifier().value_or("") : "";
        qvnshared::AppInfo(pid, bundle, "Client");
        const CGRect frame = liveFrame(window);
        WinInfo(window, "Card source", 0, pid, bundle, "Client", frame);
        qvnshared::PanInfo(window, 0, 0, false, false, qvnshared::Rect(frame));
        return window;
    }

    static CGRect liveFrame(uint32_t window) { return WinInfo::getAXUIRect(window); }

    X11Probe probe_;
    std::unique_ptr<X11Desktop> desktop_;
    std::unique_ptr<TestClient> client_;
};

TEST_F(ThumbnailCardX11Test, ADetachedWindowIsMinimizedAndItsCardShowsItsPicture) {
    const uint32_t window = startClient("640x400+120+160");
    const CGRect before = liveFrame(window);
    ASSERT_FALSE(before.isEmpty());
    auto& cards = DetachedWindowManager::shared();

    cards.detach(window, before, CGPoint(1300, 700), true);

    ASSERT_TRUE(cards.isDetached(window));
    EXPECT_TRUE(waitFor([&] { return probe_.wmState(window) == 3u; })) << "iconic";
    DetachedWindowView* card = cards.card(window);
    ASSERT_NE(card, nullptr);
    const uint32_t cardWindow = card->windowNumber();
    ASSERT_TRUE(waitFor([&] { return probe_.isViewable(cardWindow); }));
    EXPECT_TRUE(waitFor([&] {
        const auto states = probe_.netWmState(cardWindow);
        return has(states, "_NET_WM_STATE_ABOVE") && has(states, "_NET_WM_STATE_SKIP_TASKBAR") &&
               has(states, "_NET_WM_STATE_SKIP_PAGER");
    })) << "on every desktop, above ordinary windows, out of taskbars and pagers: "
        << [&] {
               std::string all;
               for (const auto& state : probe_.netWmState(cardWindow)) {
                   all += state + " ";
               }
               return all;
           }();

    // Openbox keeps a window on every desktop through its desktop number rather than the
    // sticky state (which it drops).
    const CommandResult desktopNumber =
        runCommand("xprop", {"-id", QString::number(cardWindow), "_NET_WM_DESKTOP"});
    EXPECT_NE(desktopNumber.output.find("4294967295"), std::string::npos) << desktopNumber.output;

    // The card holds the window's own pixels, and the screen shows them.
    const QImage& picture = card->window()->image;
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(near(picture.pixel(picture.width() / 2, picture.height() / 2), kClientColour));
    const CGRect frame = card->getWindowFrame();
    const QSizeF own = picture.deviceIndependentSize();
    const CGSize expected = DetachedWindowView::calculateSize(CGSize(own.width(), own.height()));
    EXPECT_NEAR(frame.width(), expected.width, 0.5) << "in whole points";
    EXPECT_NEAR(frame.height(), expected.height, 0.5);
    const auto imageArea = DetachedWindowView::imageFrame(frame.size);
    const int x = static_cast<int>(frame.minX() + imageArea.midX());
    const int y = static_cast<int>(1080 - (frame.minY() + imageArea.midY()));
    QImage screen;
    EXPECT_TRUE(waitFor([&] {
        screen = QImage(QString::fromStdString(saveScreenshot("thumbnail-card-x11")));
        return !screen.isNull() && near(screen.pixel(x, y), kClientColour);
    })) << "the card's picture on screen at "
        << x << ", " << y << ": " << std::hex << screen.pixel(x, y) << " image "
        << picture.pixel(picture.width() / 2, picture.height() / 2);

    cards.restore(window);
    EXPECT_FALSE(cards.isDetached(window));
    EXPECT_TRUE(waitFor([&] { return probe_.wmState(window) == 1u && probe_.isViewable(window); }))
        << "shown again";
    EXPECT_TRUE(waitFor([&] { return !probe_.isViewable(cardWindow); })) << "the card is gone";
    CGRect after;
    EXPECT_TRUE(waitFor([&] {
        after = liveFrame(window);
        return std::abs(after.minX() - before.minX()) <= 2 &&
               std::abs(after.minY() - before.minY()) <= 2 && after.size == before.size;
    })) << "at its frame: "
        << after.minX() << ", " << after.minY() << ", " << after.width() << " x " << after.height();
}

} // namespace
