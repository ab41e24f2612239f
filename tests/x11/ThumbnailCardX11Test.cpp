// Thumbnail cards on a real X server under openbox: a real client window detached into a card
// is minimised, its card is a window of ours on every desktop and above ordinary windows,
// showing the window's picture; restoring brings the window back at its frame. A card dragged
// with the real pointer (XTest) docks its window into the panel it is let go
// over, or stays where it was let go; docking a window at a new size leaves the panel as it was.

#include "support/QuorvaneTest.h"
#include "support/RealPointer.h"
#include "support/RecordingBackgroundWindow.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include "NativeDesktopLayer/CALayer/DetachedWindowView.h"
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/DimmingFocusManager.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "QvnShared/AppInfo.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/Rect.h"
#include "QvnShared/WinInfo.h"
#include "platform/Desktop.h"
#include "platform/Dispatch.h"
#include "platform/Input.h"
#include "platform/ManualClock.h"
#include "platform/NSApplication.h"
#include "platform/NSEvent.h"
#include "platform/RunningApplication.h"
#include "platform/SharedInstances.h"
#include "platform/WindowCompositing.h"
#include "platform/x11/X11Desktop.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quorvane::testing::x11;
using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using platform::x11::X11Backends;
using platform::x11::X11Desktop;
using qvnshared::PanInfo;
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
        x11_ = X11Backends::install(X11Backends::kDesktop | X11Backends::kCompositing);
        ASSERT_TRUE(x11_);
        desktop_ = x11_->desktop();
        beforeManagers();
        // As the preload makes them: the focused card is the one the system focuses.
        DetachedWindowManager::shared();
        DimmingFocusManager::shared();
    }
    void TearDown() override {
        client_.reset();
        platform::SharedInstances::resetAll();
        x11_.reset();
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

    // What must be in place before the card manager is made (it installs its tap then).
    virtual void beforeManagers() {}

    // A real client window registered in the model the way window tracking registers it.
    uint32_t startClient(const QString& geometry, const QStringList& more = {}) {
        client_ = std::make_unique<TestClient>(QStringList{"--title", "Card source", "--geometry",
                                                           geometry, "--color",
                                                           QString::number(kClientColour, 16)} +
                                               more);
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
    std::unique_ptr<X11Backends> x11_;
    X11Desktop* desktop_ = nullptr;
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
    const int y = static_cast<int>(screenRect().height - (frame.minY() + imageArea.midY()));
    {
        ScreenWatch screen("thumbnail-card-x11");
        EXPECT_TRUE(waitFor([&] {
            return screen.take() && near(screen.picture().pixel(x, y), kClientColour);
        })) << "the card's picture on screen at "
            << x << ", " << y << ": " << std::hex << screen.picture().pixel(x, y) << " image "
            << picture.pixel(picture.width() / 2, picture.height() / 2);
    }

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

// Drags run on the real pointer (XTest) while another application is active: the program's
// tap takes the press on the card from the root window and carries the drag, as it does for a
// person working in another program. The desktop layer only records what it is asked (its
// full-screen window is not shown).
class ThumbnailCardDragX11Test : public ThumbnailCardX11Test {
protected:
    void beforeManagers() override {
        // Real time: the tap's thread hands each press to Qt's event loop.
        platform::dispatch::ManualClock::uninstall();
        input_ = X11Backends::install(X11Backends::kInput);
        ASSERT_TRUE(input_ && input_->input());
    }
    void SetUp() override {
        ThumbnailCardX11Test::SetUp();
        layers_ = quorvane::testing::RecordingBackgroundWindow::install();
    }
    void TearDown() override {
        other_.reset();
        client_.reset();
        platform::SharedInstances::resetAll();
        input_.reset();
        ThumbnailCardX11Test::TearDown();
    }

    // One visible arrangement panel; its window rectangle in the top-left space.
    static uint64_t panelAt(const qvnshared::Rect& windowRect) {
        PanInfo::setArrangementCount(1);
        PanInfo(0, 0, 1, true, true, windowRect);
        const uint64_t panel = PanInfo::panelIDFromArrangementID(1);
        PanInfo::getPanInfo(panel).calcTrackingAreas();
        return panel;
    }

    // A real client window made into a card centred at `at` (bottom-left space), then another
    // application's window made the active one.
    DetachedWindowView* cardOfNewClient(CGPoint at, const QStringList& more = {}) {
        window_ = startClient("480x300+120+160", more);
        auto& cards = DetachedWindowManager::shared();
        cards.detach(window_, liveFrame(window_), at, true);
        DetachedWindowView* card = cards.card(window_);
        if (card == nullptr) {
            return nullptr;
        }
        const uint32_t cardWindow = card->windowNumber();
        // The card is made the active window once the program has taken in that it is shown
        // (the server shows it before that): until then its activation is still to come, and
        // would take the place of the other application's.
        if (!waitFor([&] {
                return probe_.wmState(window_) == 3u && probe_.isViewable(cardWindow) &&
                       probe_.activeWindow() == cardWindow;
            })) {
            ADD_FAILURE() << "the card is not shown as the active window: active window "
                          << probe_.activeWindow() << " instead of " << cardWindow;
            return nullptr;
        }
        other_ = std::make_unique<TestClient>(
            QStringList{"--title", "Elsewhere", "--geometry", "200x150+1700+880"});
        if (!other_->start()) {
            return nullptr;
        }
        if (!otherApplicationActive()) {
            ADD_FAILURE() << "another application is not active: active window "
                          << probe_.activeWindow() << " instead of " << other_->window();
            return nullptr;
        }
        return card;
    }

    // Makes the other application's window the active one, and waits until this program has
    // taken in all that came with it (its window and application are known).
    bool otherApplicationActive() {
        runCommand("xdotool", {"windowactivate", QString::number(other_->window())});
        return waitFor([&] {
            const auto known = desktop_->clientWindows();
            return probe_.activeWindow() == other_->window() &&
                   !platform::NSApplication::isActive() &&
                   std::find(known.begin(), known.end(), other_->window()) != known.end();
        });
    }

    // Moves the pointer to the whole point nearest `point` (bottom-left space) and waits until
    // the program sees it there.
    bool pointerTo(CGPoint point) {
        const CGPoint whole(std::round(point.x), std::round(point.y));
        probe_.movePointer(static_cast<int>(whole.x),
                           static_cast<int>(screenRect().height - whole.y));
        const bool there = waitFor([&] { return platform::NSEvent::mouseLocation() == whole; });
        EXPECT_TRUE(there) << "the pointer at " << platform::NSEvent::mouseLocation().x << ", "
                           << platform::NSEvent::mouseLocation().y << " instead of " << whole.x
                           << ", " << whole.y;
        return there;
    }

    // Presses the left button at `from` and drags to `to` the way a hand does: a first step
    // short of the drag threshold, then 40-point strides. The button stays down.
    bool pressAndDrag(CGPoint from, CGPoint to) {
        if (!pointerTo(from)) {
            return false;
        }
        // The tap waits a moment for the program's answer to a press; on a loaded machine the
        // program may miss it, and the press then goes on as if the program were not there. A
        // person would press again.
        auto& cards = DetachedWindowManager::shared();
        bool taken = false;
        for (int attempt = 0; attempt < 5 && !taken; ++attempt) {
            probe_.pressLeftButton();
            taken = waitFor([&] { return cards.hasActiveDetachedDrag(); }, 1s);
            if (!taken) {
                // The press went on to the card, and the window manager made it active.
                probe_.releaseLeftButton();
                otherApplicationActive();
            }
        }
        EXPECT_TRUE(taken) << "the press on the card starts a card drag";
        if (!taken) {
            return false;
        }
        const double dx = to.x - from.x;
        const double dy = to.y - from.y;
        const double length = std::hypot(dx, dy);
        std::vector<double> stops{4};
        for (double travelled = 40; travelled < length; travelled += 40) {
            stops.push_back(travelled);
        }
        stops.push_back(length);
        for (const double travelled : stops) {
            const double t = travelled / length;
            if (!pointerTo(CGPoint(from.x + dx * t, from.y + dy * t))) {
                return false;
            }
        }
        const bool dragging = waitFor([] {
            const auto& session = DetachedWindowManager::shared().dragSession;
            return session && session->hasMoved;
        });
        EXPECT_TRUE(dragging) << "the card is being dragged";
        return dragging;
    }

    std::unique_ptr<X11Backends> input_;
    std::unique_ptr<TestClient> other_;
    std::shared_ptr<std::vector<std::shared_ptr<quorvane::testing::RecordingBackgroundWindow>>>
        layers_;
    uint32_t window_ = 0;
};

// While this program is active a card takes its own presses (the tap passes them on to it): a
// real double-click on it puts its window back.
TEST_F(ThumbnailCardDragX11Test, ARealDoubleClickOnACardWhileThisProgramIsActiveRestoresIt) {
    ASSERT_TRUE(MouseEventTapManager::shared().hasTap());
    DetachedWindowView* card = cardOfNewClient(CGPoint(400, 500));
    ASSERT_NE(card, nullptr);
    const uint32_t cardWindow = card->windowNumber();
    runCommand("xdotool", {"windowactivate", QString::number(cardWindow)});
    ASSERT_TRUE(waitFor([&] {
        return platform::NSApplication::isActive() && probe_.activeWindow() == cardWindow;
    }));
    const CGRect frame = card->getWindowFrame();
    ASSERT_TRUE(pointerTo(CGPoint(frame.midX(), frame.midY())));
    probe_.pressLeftButton();
    probe_.releaseLeftButton();
    probe_.pressLeftButton();
    probe_.releaseLeftButton();
    EXPECT_TRUE(waitFor([&] { return !DetachedWindowManager::shared().isDetached(window_); }));
    EXPECT_TRUE(waitFor([&] { return probe_.wmState(window_) == 1u; })) << "shown again";
}

TEST_F(ThumbnailCardDragX11Test, ACardLetGoOverAPanelDocksItsWindowThere) {
    const uint64_t panel = panelAt(qvnshared::Rect(1000, 200, 760, 560));
    ASSERT_TRUE(MouseEventTapManager::shared().hasTap());
    DetachedWindowView* card = cardOfNewClient(CGPoint(400, 500));
    ASSERT_NE(card, nullptr);
    const uint32_t cardWindow = card->windowNumber();
    const CGRect start = card->getWindowFrame();

    // Into the panel's middle (top-left 1380, 480 is 1380, 600 from below).
    ASSERT_TRUE(pressAndDrag(CGPoint(start.midX(), start.midY()), CGPoint(1380, 600)));
    auto& cards = DetachedWindowManager::shared();
    EXPECT_TRUE(waitFor([&] { return cards.lastHighlightedPanelID == panel; }))
        << "the panel under the card is the drop target";
    EXPECT_GE(layers_->back()->count("requestFeedbackRedraw(" + std::to_string(panel) + ")"), 1);
    saveScreenshot("thumbnail-card-x11-dragged-over-panel");
    probe_.releaseLeftButton();

    EXPECT_TRUE(waitFor([&] { return !cards.isDetached(window_); })) << "off the card table";
    EXPECT_TRUE(waitFor([&] {
        return probe_.wmState(window_) == 1u && probe_.isViewable(window_);
    })) << "unminimized";
    EXPECT_TRUE(waitFor([&] { return !probe_.isViewable(cardWindow); })) << "the card is gone";
    const qvnshared::Rect target = PanInfo::getWindowRect(panel);
    const Rect inPanel{target.x, target.y, target.width, target.height};
    std::optional<Rect> frame;
    EXPECT_TRUE(waitFor([&] {
        frame = probe_.frameRect(window_);
        return frame && nearlyEqual(*frame, inPanel, 2);
    })) << "in the panel's frame: "
        << frame.value_or(Rect{}) << " instead of " << inPanel;
    EXPECT_EQ(PanInfo::getWindowID(panel), window_);
    EXPECT_EQ(cards.windowBeingDragged, std::nullopt) << "no drag is left behind";
    saveScreenshot("thumbnail-card-x11-docked");
}

// The window is docked at the panel's size while it is still minimised, and the window manager
// then shows it at that size, from where it keeps minimised windows: neither is the user
// resizing the window by its border, so the panel stays as it is (it used to take the window's
// frame of the moment, far below the screen, for the user's resize and shrink to it).
TEST_F(ThumbnailCardDragX11Test, ACardDockedAtANewSizeLeavesThePanelAsItWas) {
    const qvnshared::Rect panelRect(1000, 200, 760, 560);
    const uint64_t panel = panelAt(panelRect);
    PanelResizeMonitor& monitor = PanelResizeMonitor::shared();
    // Size increments, as terminals and editors have: the window takes a size a little short of
    // the panel's.
    DetachedWindowView* card = cardOfNewClient(CGPoint(400, 500), {"--increment", "8x16"});
    ASSERT_NE(card, nullptr);
    // Window tracking follows the client's window, as it follows every application's.
    const auto app =
        platform::RunningApplication::withProcessIdentifier(static_cast<int32_t>(client_->pid()));
    ASSERT_TRUE(app);
    Accessibility::shared().monitorApplication(*app);
    ASSERT_FALSE(Accessibility::shared().activeObservers().empty());
    const CGRect start = card->getWindowFrame();

    ASSERT_TRUE(pressAndDrag(CGPoint(start.midX(), start.midY()), CGPoint(1380, 600)));
    auto& cards = DetachedWindowManager::shared();
    ASSERT_TRUE(waitFor([&] { return cards.lastHighlightedPanelID == panel; }));
    probe_.releaseLeftButton();

    // Docked and shown where its increments let it be, the model following the real window, past
    // the moment after the release
    // in which a resize could still be taken for the user's, and no such resize being followed
    // or about to be finished.
    const Rect inPanel{panelRect.x, panelRect.y, panelRect.width, panelRect.height};
    std::optional<Rect> frame;
    EXPECT_TRUE(waitFor([&] {
        frame = probe_.frameRect(window_);
        const CGRect known = WinInfo::getRect(window_);
        return !cards.isDetached(window_) && probe_.wmState(window_) == 1u && frame &&
               nearlyEqual(*frame, inPanel, 16) &&
               nearlyEqual(Rect{int(known.minX()), int(known.minY()), int(known.width()),
                                int(known.height())},
                           *frame, 2) &&
               platform::dispatch::now() - monitor.lastMouseUpTime >
                   monitor.userResizeGracePeriod + monitor.resizeFinalizeDelay &&
               !monitor.isWindowResizeProxyActive && !monitor.pendingResizeFinalize;
    })) << frame.value_or(Rect{});
    EXPECT_EQ(PanInfo::getWindowRect(panel), panelRect) << "the panel stays as it was";
    EXPECT_FALSE(log().contains("[PanelResize] AX resize start"));
    EXPECT_EQ(PanInfo::getWindowID(panel), window_);
    saveScreenshot("thumbnail-card-x11-docked-at-a-new-size");
}

TEST_F(ThumbnailCardDragX11Test, ACardLetGoOverNoPanelStaysWhereItWasLetGo) {
    const uint64_t panel = panelAt(qvnshared::Rect(1200, 200, 600, 500));
    DetachedWindowView* card = cardOfNewClient(CGPoint(400, 700));
    ASSERT_NE(card, nullptr);
    const CGRect start = card->getWindowFrame();
    const CGPoint from(start.midX(), start.midY());
    const CGPoint to(from.x + 300, from.y - 350);

    ASSERT_TRUE(pressAndDrag(from, to));
    // The card keeps the offset at which it was grabbed.
    const CGPoint expected(std::round(start.minX() + to.x - from.x),
                           std::round(start.minY() + to.y - from.y));
    auto near = [&](const CGRect& frame) {
        return std::abs(frame.minX() - expected.x) <= 1 && std::abs(frame.minY() - expected.y) <= 1;
    };
    EXPECT_TRUE(waitFor([&] { return near(card->getWindowFrame()); }))
        << "followed the pointer: " << card->getWindowFrame().minX() << ", "
        << card->getWindowFrame().minY();
    probe_.releaseLeftButton();

    auto& cards = DetachedWindowManager::shared();
    EXPECT_TRUE(waitFor([&] { return !cards.windowBeingDragged.has_value(); })) << "drag ended";
    ASSERT_TRUE(cards.isDetached(window_)) << "still a card";
    ASSERT_EQ(cards.card(window_), card);
    const CGRect dropped = card->getWindowFrame();
    EXPECT_TRUE(near(dropped)) << dropped.minX() << ", " << dropped.minY();
    EXPECT_EQ(cards.preferredThumbnailOrigin(window_), dropped.origin) << "remembered there";
    EXPECT_EQ(probe_.wmState(window_), 3u) << "its window stays minimized";
    EXPECT_TRUE(PanInfo::getTray(panel).empty());
    // Where the server has it too, once the window manager moved it.
    std::optional<Rect> onScreen;
    EXPECT_TRUE(waitFor([&] {
        onScreen = probe_.clientRect(card->windowNumber());
        return onScreen && nearlyEqual(*onScreen,
                                       Rect{static_cast<int>(dropped.minX()),
                                            static_cast<int>(screenRect().height - dropped.maxY()),
                                            static_cast<int>(dropped.width()),
                                            static_cast<int>(dropped.height())},
                                       2);
    })) << onScreen.value_or(Rect{});
}

// A window that closes while its card is dragged takes the card with it at once and ends the
// drag. X11 gives the closed client's window number to the next client, whose window is then an
// ordinary window, not one shown as a card (which would keep it out of every panel).
TEST_F(ThumbnailCardDragX11Test, AWindowThatClosesDuringItsCardsDragTakesTheCardWithIt) {
    ASSERT_TRUE(MouseEventTapManager::shared().hasTap());
    Accessibility::shared(); // window tracking hears of the client's end, as in the program
    DetachedWindowView* card = cardOfNewClient(CGPoint(400, 500));
    ASSERT_NE(card, nullptr);
    const uint32_t cardWindow = card->windowNumber();
    const CGRect start = card->getWindowFrame();
    ASSERT_TRUE(pressAndDrag(CGPoint(start.midX(), start.midY()),
                             CGPoint(start.midX() + 200, start.midY() + 100)));
    auto& cards = DetachedWindowManager::shared();
    const uint32_t closed = window_;

    client_->quit();
    EXPECT_TRUE(waitFor([&] { return !cards.isDetached(closed); })) << "the card is still there";
    EXPECT_TRUE(waitFor([&] { return !probe_.isViewable(cardWindow); })) << "still on screen";
    EXPECT_FALSE(cards.hasActiveDetachedDrag());
    EXPECT_EQ(cards.windowBeingDragged, std::nullopt) << "no drag is left behind";
    probe_.releaseLeftButton();

    const uint32_t next = startClient("480x300+120+160");
    ASSERT_EQ(next, closed) << "the server gave the next client another number";
    EXPECT_FALSE(cards.isDetached(next));
    EXPECT_EQ(cards.card(next), nullptr);
}

// While this program is active a card takes its own press and its drag: a pointer flicked a
// long way in one movement and then held still has the card where it stopped, at the offset
// at which the card was grabbed. The pan of the card starts only once the pointer is a few
// points from the press, and it used to start from there: the whole first movement was lost,
// and the card stayed that far behind the pointer for the rest of the drag.
TEST_F(ThumbnailCardDragX11Test, ACardDraggedWhileThisProgramIsActiveStopsWhereAFlickStops) {
    ASSERT_TRUE(MouseEventTapManager::shared().hasTap());
    auto& cards = DetachedWindowManager::shared();
    RealPointer pointer;
    for (const RealPointer::Motion motion :
         {RealPointer::Motion::absolute, RealPointer::Motion::warp,
          RealPointer::Motion::relative}) {
        SCOPED_TRACE(RealPointer::name(motion));
        DetachedWindowView* card = cardOfNewClient(CGPoint(400, 500));
        ASSERT_NE(card, nullptr);
        const uint32_t cardWindow = card->windowNumber();
        runCommand("xdotool", {"windowactivate", QString::number(cardWindow)});
        ASSERT_TRUE(waitFor([&] {
            return platform::NSApplication::isActive() && probe_.activeWindow() == cardWindow;
        }));
        const CGRect start = card->getWindowFrame();
        const CGPoint from(std::round(start.midX()), std::round(start.midY()));
        ASSERT_TRUE(pointer.moveTo(motion, int(from.x), int(screenRect().height - from.y)));
        pointer.press();
        // Two flicks of 100 points, as a hand makes them, each followed by a rest.
        for (const double travelled : {100.0, 200.0}) {
            const CGPoint to(from.x + travelled, from.y);
            ASSERT_TRUE(pointer.moveTo(motion, int(to.x), int(screenRect().height - to.y)));
            const CGPoint expected(std::round(start.minX() + travelled), std::round(start.minY()));
            const Rect under{int(expected.x),
                             int(screenRect().height - expected.y - start.height()),
                             int(start.width()), int(start.height())};
            std::optional<Rect> onScreen;
            EXPECT_TRUE(waitFor([&] {
                const CGRect frame = card->getWindowFrame();
                onScreen = probe_.clientRect(cardWindow);
                return std::abs(frame.minX() - expected.x) <= 1 &&
                       std::abs(frame.minY() - expected.y) <= 1 && onScreen &&
                       nearlyEqual(*onScreen, under, 1);
            })) << "after "
                << travelled << " points the card is at " << card->getWindowFrame().minX() << ", "
                << card->getWindowFrame().minY() << " instead of " << expected.x << ", "
                << expected.y << "; on screen " << onScreen.value_or(Rect{}) << " instead of "
                << under;
        }
        saveScreenshot(std::string("thumbnail-card-x11-flicked-") +
                       (motion == RealPointer::Motion::absolute ? "absolute"
                        : motion == RealPointer::Motion::warp   ? "warp"
                                                                : "relative"));
        pointer.release();
        EXPECT_TRUE(waitFor([&] { return !cards.windowBeingDragged.has_value(); }));
        ASSERT_TRUE(cards.isDetached(window_)) << "let go over no panel, it stays a card";
        cards.restore(window_);
        EXPECT_TRUE(waitFor([&] { return !probe_.isViewable(cardWindow); })) << "card gone";
    }
}

// A card follows the pointer and docks on release however the pointer moves: as a mouse moves
// it, as a tablet, a virtual machine or a remote desktop does (absolute motion), and as
// `xdotool mousemove` does (a warp, which makes no raw input event). Another application is
// active, so the program's tap takes the press on the card and carries its drag.
TEST_F(ThumbnailCardDragX11Test, ACardFollowsEveryKindOfPointerMoveAndDocksOnRelease) {
    const uint64_t panel = panelAt(qvnshared::Rect(1000, 200, 760, 560));
    ASSERT_TRUE(MouseEventTapManager::shared().hasTap());
    auto& cards = DetachedWindowManager::shared();
    RealPointer pointer;
    for (const RealPointer::Motion motion :
         {RealPointer::Motion::absolute, RealPointer::Motion::warp,
          RealPointer::Motion::relative}) {
        SCOPED_TRACE(RealPointer::name(motion));
        DetachedWindowView* card = cardOfNewClient(CGPoint(400, 500));
        ASSERT_NE(card, nullptr);
        const CGRect start = card->getWindowFrame();
        const CGPoint from(std::round(start.midX()), std::round(start.midY()));
        const CGPoint to(1380, 600);
        ASSERT_TRUE(pointer.moveTo(motion, int(from.x), int(screenRect().height - from.y)));
        pointer.press();
        for (double t = 0.1; t < 1.05; t += 0.1) {
            const int x = int(std::round(from.x + (to.x - from.x) * t));
            const int y = int(std::round(screenRect().height - (from.y + (to.y - from.y) * t)));
            ASSERT_TRUE(pointer.moveTo(motion, x, y))
                << "the pointer is at " << pointer.position().value_or(std::pair{0, 0}).first
                << ", " << pointer.position().value_or(std::pair{0, 0}).second << " instead of "
                << x << ", " << y;
        }
        EXPECT_TRUE(waitFor([&] { return cards.lastHighlightedPanelID == panel; }))
            << "the card is at " << card->getWindowFrame().midX() << ", "
            << card->getWindowFrame().midY() << ", the pointer at " << to.x << ", " << to.y;
        pointer.release();
        EXPECT_TRUE(waitFor([&] { return !cards.isDetached(window_); })) << "not docked";
        EXPECT_TRUE(waitFor([&] { return PanInfo::getWindowID(panel) == window_; }));
        EXPECT_TRUE(waitFor([&] { return !cards.windowBeingDragged.has_value(); }));
    }
}

} // namespace
