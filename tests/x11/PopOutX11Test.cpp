// The pop-out button on a real X server, for a window that entered its panel by a drag: a real
// client window, dragged by its title bar with the real pointer (XTest, through the window
// manager) from a free place on the desktop into a panel, comes back to that place at its own
// size when the panel's pop-out button is pressed, though the panel's size would fit nowhere.
// A window popped out stands in front of the panels' windows and of the layer's chrome, whole and
// undimmed, and takes its presses. A panel emptied by a pop-out holds no window any more: a save
// stores none in it and its buttons leave the window alone.

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelButtonHandler.h"
#include "NativeDesktopLayer/DesktopControl/PopoutButtons.h"
#include "NativeDesktopLayer/DesktopControl/WindowSuckManager.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/ManualClock.h"
#include "platform/NotificationCenter.h"
#include "platform/RunningApplication.h"
#include "platform/SharedInstances.h"
#include "qvncore/Settings.h"
#include "qvncore/WorkspaceManager.h"
#include "support/QuorvaneTest.h"
#include "support/X11ScreenCapture.h"
#include "support/X11TestSupport.h"

#include <QColor>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace quorvane::testing::x11;
using platform::x11::X11Backends;
using qvnshared::PanInfo;
using qvnshared::TrackingAreas;
using qvnshared::WinInfo;

class PopOutX11Test : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        // Real time: the tap's thread hands each press to Qt's event loop.
        platform::dispatch::ManualClock::uninstall();
        x11_ = openDesktopWithPlacement(X11Backends::kDesktop | X11Backends::kInput |
                                        X11Backends::kCompositing);
        ASSERT_TRUE(x11_);
        ASSERT_TRUE(x11_->input()) << x11_->missingReason(X11Backends::kInput);
    }

    void TearDown() override {
        client_.reset();
        other_.reset();
        second_.reset();
        platform::SharedInstances::resetAll();
        x11_.reset();
        QuorvaneTest::TearDown();
    }

    // The places of these tests are laid out on a screen of 1920 x 1080 and stretched to the
    // screen the tests run on, so that the panels, the strips beside and between them and the
    // windows keep their proportions on any screen size.
    static int atX(int x) { return x * screenSize().width() / 1920; }
    static int atY(int y) { return y * screenSize().height() / 1080; }
    static QSize screenSize() { return QGuiApplication::primaryScreen()->geometry().size(); }
    // A client's --geometry of a window of width x height at (x, y), laid out as above.
    static QString geometry(int width, int height, int x, int y) {
        return QString("%1x%2+%3+%4").arg(atX(width)).arg(atY(height)).arg(atX(x)).arg(atY(y));
    }

    // Two panels that leave no room for a window of their size beside them, only narrow strips,
    // with the program's handlers of their chrome and the desktop dimmed around them.
    static void openTwoPanels() {
        PanInfo::setArrangementCount(2);
        PanInfo(0, 0, 1, true, true, qvnshared::Rect(atX(260), atY(150), atX(640), atY(720)));
        PanInfo(0, 0, 2, true, true, qvnshared::Rect(atX(1000), atY(150), atX(640), atY(720)));
        for (uint64_t slot = 1; slot <= 2; ++slot) {
            PanInfo::getPanInfo(PanInfo::panelIDFromArrangementID(slot)).calcTrackingAreas();
        }
        DetachedWindowManager::shared();
        PanelButtonHandler::shared();
        ASSERT_TRUE(MouseEventTapManager::shared().hasTap());
        BackgroundLayerController::shared().dimStepper.setCurrentStep(40);
        BackgroundLayerController::shared().window->requestFullRedraw(true);
    }

    // A real click on one of the panel's buttons.
    static void clickPanelButton(X11Probe& probe, uint64_t panel, TrackingAreas which) {
        const platform::CGRect button = PanInfo::getPanInfo(panel).getTrackingArea(which);
        ASSERT_FALSE(button.isEmpty());
        probe.movePointer(int(button.midX()), int(button.midY()));
        probe.pressLeftButton();
        probe.releaseLeftButton();
    }
    static void clickPopOutButton(X11Probe& probe, uint64_t panel) {
        clickPanelButton(probe, panel, TrackingAreas::restoreButton);
    }

    // A real click on the panel's tray entry of `window` (one of `entries`), repeated until the
    // window has the keyboard: the tray lays out its entries when the layer draws.
    static void pressTrayEntry(X11Probe& probe, uint64_t panel, uint32_t window, size_t entries) {
        const auto background = BackgroundLayerController::shared().window;
        ASSERT_TRUE(waitUntil([&] { return PanInfo::getWindowsInTray(panel).size() == entries; },
                              5s, &probe));
        std::optional<platform::CGRect> entry;
        for (size_t index = 0; index < entries; ++index) {
            if (background->getTrayWindowID(panel, static_cast<int>(index)) == window) {
                entry = PanInfo::getWindowsInTray(panel).at(index);
            }
        }
        ASSERT_TRUE(entry);
        ASSERT_TRUE(waitUntil(
            [&] {
                runCommand("xdotool", {"mousemove", QString::number(int(entry->midX())),
                                       QString::number(int(entry->midY())), "click", "1"});
                return probe.activeWindow() == window;
            },
            10s, &probe))
            << "active " << probe.activeWindow();
    }

    // Waits until the screen shows `colour` at (x, y); what it showed otherwise.
    static std::optional<QColor> unlessShown(X11Probe& probe, int x, int y, const QColor& colour) {
        QColor seen;
        const bool shown = waitUntil(
            [&] {
                seen = grabScreen(Rect{x, y, 1, 1}).pixelColor(0, 0);
                return std::abs(seen.red() - colour.red()) <= 8 &&
                       std::abs(seen.green() - colour.green()) <= 8 &&
                       std::abs(seen.blue() - colour.blue()) <= 8;
            },
            5s, &probe);
        return shown ? std::nullopt : std::optional<QColor>(seen);
    }

    // Starts a client of one colour and waits until the program takes its window into `panel`.
    // Answers the window's own place, read before the program moved it; nothing, and a failure
    // of the test, when the client did not start or its window did not go into the panel.
    static std::optional<Rect> openInto(X11Probe& probe, std::unique_ptr<TestClient>& client,
                                        const QString& title, const QString& geometry,
                                        const QString& colour, uint64_t panel) {
        client = std::make_unique<TestClient>(
            QStringList{"--title", title, "--geometry", geometry, "--color", colour});
        if (!client->start()) {
            ADD_FAILURE() << title.toStdString() << " did not start";
            return std::nullopt;
        }
        const uint32_t window = client->window();
        const std::optional<Rect> place = probe.frameRect(window);
        if (!waitUntil([&] { return PanInfo::getWindowID(panel) == window; }, 5s, &probe)) {
            ADD_FAILURE() << title.toStdString() << " goes into its panel";
            return std::nullopt;
        }
        return place;
    }

    // Waits until the window is out of every panel, its frame at `place`.
    static bool poppedOutTo(X11Probe& probe, uint32_t window, const Rect& place) {
        return waitUntil(
            [&] {
                const auto frame = probe.frameRect(window);
                return WinInfo::getPanelID(window) == 0 && frame && nearlyEqual(*frame, place);
            },
            5s, &probe);
    }

    // Opens a window whose own place reaches over both panels and the strip between them, more
    // over the right one, which takes it in front of its windows, and pops it out there with the
    // button. Answers its own place; nothing, and a failure of the test, when it did not go.
    std::optional<Rect> popOutOverBoth(X11Probe& probe, uint64_t right) {
        const auto came =
            openInto(probe, client_, "Over Both", geometry(484, 316, 760, 300), "4e62f2", right);
        if (!came) {
            return std::nullopt;
        }
        clickPopOutButton(probe, right);
        if (!poppedOutTo(probe, client_->window(), *came)) {
            ADD_FAILURE() << "popped out at its own place: "
                          << probe.frameRect(client_->window()).value_or(Rect{});
            return std::nullopt;
        }
        return came;
    }

    std::unique_ptr<X11Backends> x11_;
    std::unique_ptr<TestClient> client_;
    std::unique_ptr<TestClient> other_;
    std::unique_ptr<TestClient> second_;
};

TEST_F(PopOutX11Test, AWindowDraggedIntoAPanelPopsOutWhereItCameFrom) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    ASSERT_NO_FATAL_FAILURE(openTwoPanels());
    const uint64_t target = PanInfo::panelIDFromArrangementID(2);

    // A window of its own size in the free strip right of the panels.
    client_ = std::make_unique<TestClient>(QStringList{
        "--title", "Loose", "--geometry", geometry(170, 220, 1720, 300), "--color", "f2c14e"});
    ASSERT_TRUE(client_->start());
    const uint32_t window = client_->window();
    ASSERT_TRUE(waitUntil([&] { return WinInfo::doesExist(window); }, 5s, &probe));
    const auto came = probe.frameRect(window);
    const auto client = probe.clientRect(window);
    ASSERT_TRUE(came && client);
    ASSERT_EQ(PanInfo::getWindowID(target), 0u);

    // By its title bar into the right panel, as a hand drags. The window manager starts its
    // move at the first motion it reads past its threshold and moves the window from the next
    // one on: the pointer creeps left until the window follows, then goes in steps, each
    // waiting until the program has seen the window where it went.
    const int grabX = came->x + came->width / 2;
    const int grabY = came->y + (client->y - came->y) / 2;
    probe.movePointer(grabX, grabY);
    probe.pressLeftButton();
    int x = grabX;
    bool moving = false;
    for (int nudge = 0; nudge < 50 && !moving; ++nudge) {
        x -= 3;
        probe.movePointer(x, grabY);
        moving = waitUntil([&] { return probe.frameRect(window) != came; }, 200ms, &probe);
    }
    ASSERT_TRUE(moving) << "the window manager moves the window";
    const int dropX = atX(1000 + 320);
    const int dropY = atY(150 + 300);
    const int fromX = x;
    for (int step = 1; step <= 6; ++step) {
        x = fromX + (dropX - fromX) * step / 6;
        const int y = grabY + (dropY - grabY) * step / 6;
        probe.movePointer(x, y);
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto now = probe.frameRect(window);
                return now && now->x == came->x + x - grabX &&
                       WinInfo::getRect(window).origin.x == now->x;
            },
            5s, &probe))
            << "the window follows the pointer, step " << step << ": "
            << probe.frameRect(window).value_or(Rect{}) << ", seen at "
            << WinInfo::getRect(window).origin.x;
    }
    ASSERT_TRUE(waitUntil(
        [&] { return DetachedWindowManager::shared().windowBeingDragged == window; }, 5s, &probe))
        << "the program follows the drag";
    probe.releaseLeftButton();
    ASSERT_TRUE(waitUntil([&] { return PanInfo::getWindowID(target) == window; }, 5s, &probe))
        << "the window went into the panel it was released over";
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto frame = probe.frameRect(window);
            return frame && frame->width > atX(400);
        },
        5s, &probe))
        << "and took the panel's size";
    saveScreenshot("popout-x11-dragged-in");

    ASSERT_NO_FATAL_FAILURE(clickPopOutButton(probe, target));

    EXPECT_TRUE(poppedOutTo(probe, window, *came))
        << "popped out where it came from: " << probe.frameRect(window).value_or(Rect{}) << ", not "
        << *came;
    EXPECT_EQ(PopoutButtons::openAlert(), nullptr) << "no \"Insufficient Space\"";
    saveScreenshot("popout-x11-popped-out");
}

// A window that the program took into a panel pops out to the place where it stood before, at
// its own size, though that place lies partly over the panels and the panel's size would fit
// nowhere beside them. And quitting later, after the user moved it on, puts it back there too.
TEST_F(PopOutX11Test, AWindowTakenIntoAPanelPopsOutAtItsOwnPlaceAndSize) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    ASSERT_NO_FATAL_FAILURE(openTwoPanels());
    const uint64_t target = PanInfo::panelIDFromArrangementID(2);

    // Opened mostly over the right panel, its right part beyond it: the program takes it in.
    client_ = std::make_unique<TestClient>(QStringList{
        "--title", "Own Place", "--geometry", geometry(484, 316, 1400, 679), "--color", "4e9af2"});
    ASSERT_TRUE(client_->start());
    const uint32_t window = client_->window();
    const auto came = probe.frameRect(window);
    ASSERT_TRUE(came);
    ASSERT_TRUE(waitUntil([&] { return PanInfo::getWindowID(target) == window; }, 5s, &probe))
        << "the program took the window into the panel it overlaps";
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto frame = probe.frameRect(window);
            return frame && frame->width > atX(600);
        },
        5s, &probe))
        << "at the panel's size";
    saveScreenshot("popout-x11-own-place-in-panel");

    ASSERT_NO_FATAL_FAILURE(clickPopOutButton(probe, target));
    EXPECT_TRUE(poppedOutTo(probe, window, *came))
        << "popped out at its own place and size: " << probe.frameRect(window).value_or(Rect{})
        << ", not " << *came;
    EXPECT_EQ(PopoutButtons::openAlert(), nullptr) << "no \"Insufficient Space\"";
    saveScreenshot("popout-x11-own-place-popped-out");

    // Moved on by the user (as a person drags it, through the window manager), then the quit.
    client_->send("move 0 40 60");
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto frame = probe.frameRect(window);
            return frame && !nearlyEqual(*frame, *came);
        },
        5s, &probe));
    platform::NotificationCenter::workspaceCenter().post(
        qvnshared::notifications::restoreOriginalNotification);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto frame = probe.frameRect(window);
            return frame && nearlyEqual(*frame, *came);
        },
        5s, &probe))
        << "back at its own place at quit: " << probe.frameRect(window).value_or(Rect{});
}

// A window whose own place reaches over both panels and the strip between them pops out there in
// front of them all, the window the person works with now: undimmed over the other panel's
// window, over its own panel's next window and over the strip, with the keyboard, and a press on
// it where the strip lies under it reaches it. It stood behind the layer, half dimmed, while the
// strip was drawn over it and took its presses.
TEST_F(PopOutX11Test, AWindowPoppedOutStandsInFrontOfThePanelsAndTheirChromeAndTakesItsPresses) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    ASSERT_NO_FATAL_FAILURE(openTwoPanels());
    const uint64_t left = PanInfo::panelIDFromArrangementID(1);
    const uint64_t right = PanInfo::panelIDFromArrangementID(2);

    ASSERT_TRUE(
        openInto(probe, other_, "Left Panel", geometry(400, 300, 320, 300), "3fbf5f", left));
    ASSERT_TRUE(
        openInto(probe, second_, "Right Panel", geometry(400, 300, 1100, 300), "bf3f8f", right));
    const auto came = popOutOverBoth(probe, right);
    ASSERT_TRUE(came);
    const uint32_t window = client_->window();

    // Over the left panel's window, the strip between the panels (900 to 1000) and the right
    // panel's window.
    const int y = came->y + came->height / 2;
    for (const int x : {atX(830), atX(950), atX(1100)}) {
        const auto seen = unlessShown(probe, x, y, QColor("#4e62f2"));
        EXPECT_FALSE(seen) << "the window popped out shows undimmed at (" << x << ", " << y
                           << "), not " << seen.value_or(QColor()).name().toStdString() << "\n"
                           << probe.describeStacking();
    }
    EXPECT_TRUE(waitUntil([&] { return probe.activeWindow() == window; }, 5s, &probe))
        << "the keyboard is in " << probe.title(probe.activeWindow());
    saveScreenshot("popout-x11-in-front-of-the-panels");

    // A press where the strip lies under it.
    const int before = client_->presses();
    probe.movePointer(atX(950), y);
    probe.pressLeftButton();
    probe.releaseLeftButton();
    EXPECT_TRUE(waitUntil([&] { return client_->presses() > before; }, 5s, &probe))
        << "the press on the window over the strip did not reach it";
}

// The panels' "−" takes a window popped out over the panels back into the panel that remains,
// as it takes in every loose window over it: the arrangement changed by hand.
TEST_F(PopOutX11Test, TheMinusButtonTakesAWindowPoppedOutBackIntoThePanelThatRemains) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    ASSERT_NO_FATAL_FAILURE(openTwoPanels());
    const uint64_t left = PanInfo::panelIDFromArrangementID(1);
    const uint64_t right = PanInfo::panelIDFromArrangementID(2);
    ASSERT_TRUE(
        openInto(probe, other_, "Left Panel", geometry(400, 300, 320, 300), "3fbf5f", left));
    ASSERT_TRUE(popOutOverBoth(probe, right));
    const uint32_t window = client_->window();

    ASSERT_NO_FATAL_FAILURE(clickPanelButton(probe, right, TrackingAreas::removePanelButton));
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto tray = PanInfo::getTray(left);
            return PanInfo::getArrangementCount() == 1 &&
                   std::find(tray.begin(), tray.end(), window) != tray.end();
        },
        10s, &probe))
        << "the window popped out is in the panel's tray: " << PanInfo::getTray(left).size()
        << " windows there, " << PanInfo::getArrangementCount() << " panels";
    saveScreenshot("popout-x11-minus-takes-the-window-back");
}

// The thumbnail button after a pop-out over the panel: the window behind the one made a card
// shows in the panel's cut-out, not the window popped out over the panel before.
TEST_F(PopOutX11Test, AfterAPopOutOverThePanelTheThumbnailButtonShowsTheWindowBehindInThePanel) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    ASSERT_NO_FATAL_FAILURE(openTwoPanels());
    const uint64_t right = PanInfo::panelIDFromArrangementID(2);
    // Behind, in front, then a window whose own place reaches over the panel's left part.
    ASSERT_TRUE(openInto(probe, second_, "Behind", geometry(400, 300, 1100, 300), "bf3f8f", right));
    ASSERT_TRUE(
        openInto(probe, other_, "In Front", geometry(400, 300, 1150, 320), "d9a441", right));
    const auto came = popOutOverBoth(probe, right);
    ASSERT_TRUE(came);
    const int x = atX(1100);
    const int y = came->y + came->height / 2;
    // In front of the panel's window, as any window popped out.
    ASSERT_FALSE(unlessShown(probe, x, y, QColor("#4e62f2"))) << probe.describeStacking();

    // The window in front becomes a card; the one behind it is the panel's window now.
    const uint32_t front = other_->window();
    ASSERT_NO_FATAL_FAILURE(clickPanelButton(probe, right, TrackingAreas::thumbnailButton));
    ASSERT_TRUE(
        waitUntil([&] { return DetachedWindowManager::shared().isDetached(front); }, 5s, &probe));
    const auto seen = unlessShown(probe, x, y, QColor("#bf3f8f"));
    EXPECT_FALSE(seen) << "the window behind (#bf3f8f) shows at (" << x << ", " << y << "), not "
                       << seen.value_or(QColor()).name().toStdString() << "\n"
                       << probe.describeStacking();
    saveScreenshot("popout-x11-thumbnail-after-the-pop-out");
}

// A tray entry pressed first (its window comes in front and takes the keyboard), then the
// pop-out and the thumbnail button: the panel's cut-out shows the window behind the card, not
// the window popped out over the panel, which has the keyboard still.
TEST_F(PopOutX11Test, AfterATrayEntryAndAPopOutTheThumbnailButtonShowsTheWindowBehind) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    ASSERT_NO_FATAL_FAILURE(openTwoPanels());
    const uint64_t right = PanInfo::panelIDFromArrangementID(2);
    const auto came =
        openInto(probe, client_, "Over Both", geometry(484, 316, 760, 300), "4e62f2", right);
    ASSERT_TRUE(came);
    ASSERT_TRUE(openInto(probe, second_, "Behind", geometry(400, 300, 1100, 300), "bf3f8f", right));
    ASSERT_TRUE(
        openInto(probe, other_, "In Front", geometry(400, 300, 1150, 320), "d9a441", right));
    const uint32_t popped = client_->window();

    // Its tray entry brings the window that pops out later in front.
    ASSERT_NO_FATAL_FAILURE(pressTrayEntry(probe, right, popped, 3));

    ASSERT_NO_FATAL_FAILURE(clickPopOutButton(probe, right));
    ASSERT_TRUE(poppedOutTo(probe, popped, *came));
    const uint32_t front = other_->window();
    ASSERT_NO_FATAL_FAILURE(clickPanelButton(probe, right, TrackingAreas::thumbnailButton));
    ASSERT_TRUE(
        waitUntil([&] { return DetachedWindowManager::shared().isDetached(front); }, 5s, &probe));
    const int x = atX(1100);
    const int y = came->y + came->height / 2;
    const auto seen = unlessShown(probe, x, y, QColor("#bf3f8f"));
    EXPECT_FALSE(seen) << "the window behind (#bf3f8f) shows at (" << x << ", " << y << "), not "
                       << seen.value_or(QColor()).name().toStdString() << "\n"
                       << probe.describeStacking();
    saveScreenshot("popout-x11-thumbnail-after-a-tray-entry");
}

// A window that stood behind the others when the program took it into a panel, after the
// panel's window went in (a window the start-up's or an arrangement's pass takes in later, as
// xclock at 1280x720), stays behind it: the pop-out button acts on the window the panel shows
// in front, which goes to its own place, and the one taken in later stays in the panel.
TEST_F(PopOutX11Test, AWindowTakenInBehindThePanelsWindowIsNotTheOnePoppedOut) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    // In the free strip right of the panels, behind the window opened later.
    other_ = std::make_unique<TestClient>(QStringList{"--title", "Taken In Later", "--geometry",
                                                      geometry(170, 220, 1720, 300), "--color",
                                                      "bf3f8f"});
    ASSERT_TRUE(other_->start());
    const uint32_t later = other_->window();
    ASSERT_TRUE(waitUntil([&] { return WinInfo::doesExist(later); }, 5s, &probe));
    ASSERT_NO_FATAL_FAILURE(openTwoPanels());
    const uint64_t right = PanInfo::panelIDFromArrangementID(2);
    const auto came =
        openInto(probe, client_, "In Front", geometry(484, 316, 1150, 320), "4e62f2", right);
    ASSERT_TRUE(came);
    const uint32_t front = client_->window();
    // Moved over the panel, behind its window, and seen there by the program.
    other_->send("move 0 " + std::to_string(atX(1200)) + " " + std::to_string(atY(400)));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto frame = probe.frameRect(later);
            return frame && frame->x < atX(1400) && WinInfo::getRect(later).origin.x < atX(1400);
        },
        5s, &probe));
    ASSERT_TRUE(probe.isInFront(probe.topLevel(front), probe.topLevel(later)));

    // The pass that takes the loose windows into the panels they stand over.
    WindowSuckManager::shared().suckWindowsIntoPanels();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto tray = PanInfo::getTray(right);
            return std::find(tray.begin(), tray.end(), later) != tray.end();
        },
        5s, &probe));
    ASSERT_TRUE(probe.isInFront(probe.topLevel(front), probe.topLevel(later)))
        << "taken in without coming in front\n"
        << probe.describeStacking();

    // The button's action: the pass has the row laid out afresh a moment later (these panels
    // are not the planner's), which moves the button under a press (the tests above press it).
    PopoutButtons::popOut(right);
    EXPECT_TRUE(poppedOutTo(probe, front, *came))
        << "the window in front popped out: " << probe.frameRect(front).value_or(Rect{});
    EXPECT_EQ(WinInfo::getPanelID(later), right) << "the window behind stays in the panel";
    saveScreenshot("popout-x11-taken-in-behind");
}

// A pop-out acts on its own panel only: the other panel keeps in front the window its tray entry
// brought forward, not the window it took in last, which it goes on naming as its own.
TEST_F(PopOutX11Test, APopOutLeavesTheWindowInFrontOfTheOtherPanelInFront) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    ASSERT_NO_FATAL_FAILURE(openTwoPanels());
    const uint64_t left = PanInfo::panelIDFromArrangementID(1);
    const uint64_t right = PanInfo::panelIDFromArrangementID(2);
    ASSERT_TRUE(
        openInto(probe, other_, "Brought Forward", geometry(400, 300, 320, 300), "3fbf5f", left));
    ASSERT_TRUE(
        openInto(probe, second_, "Taken In Last", geometry(400, 300, 350, 320), "d9a441", left));
    const uint32_t forward = other_->window();
    const uint32_t last = second_->window();
    // As the X server stacks their frames.
    const auto inFront = [&](uint32_t front, uint32_t back) {
        return probe.isInFront(probe.topLevel(front), probe.topLevel(back));
    };
    ASSERT_NO_FATAL_FAILURE(pressTrayEntry(probe, left, forward, 2));
    ASSERT_TRUE(waitUntil([&] { return inFront(forward, last); }, 5s, &probe))
        << probe.describeStacking();

    // Its own place reaches over the left panel too, where it stands in front once popped out.
    const auto came =
        openInto(probe, client_, "Over Both", geometry(484, 316, 760, 300), "4e62f2", right);
    ASSERT_TRUE(came);
    const uint32_t popped = client_->window();
    // A click into it raises it over the left panel's windows.
    ASSERT_TRUE(waitUntil(
        [&] {
            runCommand("xdotool", {"mousemove", QString::number(atX(1300)),
                                   QString::number(atY(400)), "click", "1"});
            return inFront(popped, forward) && inFront(popped, last);
        },
        5s, &probe))
        << probe.describeStacking();
    ASSERT_EQ(PanInfo::getWindowID(left), last) << "the left panel names its own window";
    const int x = atX(600);
    const int y = came->y + came->height / 2;
    ASSERT_FALSE(unlessShown(probe, x, y, QColor("#3fbf5f"))) << probe.describeStacking();

    ASSERT_NO_FATAL_FAILURE(clickPopOutButton(probe, right));
    ASSERT_TRUE(poppedOutTo(probe, popped, *came));
    ASSERT_TRUE(waitUntil([&] { return probe.activeWindow() == popped; }, 5s, &probe))
        << "the window popped out takes the keyboard; it is in "
        << probe.title(probe.activeWindow());
    EXPECT_TRUE(
        waitUntil([&] { return inFront(popped, forward) && inFront(popped, last); }, 5s, &probe))
        << "the window popped out stands in front of the left panel's windows\n"
        << probe.describeStacking();
    EXPECT_TRUE(inFront(forward, last)) << "the window brought forward stays in front\n"
                                        << probe.describeStacking();
    const auto seen = unlessShown(probe, x, y, QColor("#3fbf5f"));
    EXPECT_FALSE(seen) << "the window brought forward (#3fbf5f) shows at (" << x << ", " << y
                       << "), not " << seen.value_or(QColor()).name().toStdString();
    saveScreenshot("popout-x11-the-other-panel-keeps-its-front");
}

// The panel's "−" hands the windows of the panel it takes away to the panel on its left, where
// the window that stood in front before stands in front again, though nothing activated it
// since (here its program raised it itself, after a click into the other panel's window): the
// pop-out button acts on that window, the one the person sees, not on the one activated last.
TEST_F(PopOutX11Test, AfterTheMinusButtonThePopOutTakesTheWindowHandedOverInFront) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    Accessibility::shared(); // follows activations, as in the program
    ASSERT_NO_FATAL_FAILURE(openTwoPanels());
    const uint64_t left = PanInfo::panelIDFromArrangementID(1);
    const uint64_t right = PanInfo::panelIDFromArrangementID(2);
    ASSERT_TRUE(openInto(probe, other_, "Clicked", geometry(400, 300, 320, 300), "3fbf5f", left));
    const auto came =
        openInto(probe, client_, "Raised", geometry(400, 300, 1100, 300), "4e62f2", right);
    ASSERT_TRUE(came);
    const uint32_t clicked = other_->window();
    const uint32_t raised = client_->window();
    const auto inFront = [&](uint32_t front, uint32_t back) {
        return probe.isInFront(probe.topLevel(front), probe.topLevel(back));
    };
    // The window manager gives the keyboard to the window that came last, and the click into
    // the other one is an activation only if the program read that first. The program runs on
    // this thread, which waits while xdotool clicks: reading only afterwards, it would find
    // that the keyboard never left the clicked window, and count nothing.
    const auto programSeesActive = [](uint32_t window) {
        const auto app =
            platform::RunningApplication::withProcessIdentifier(WinInfo::getProcessID(window));
        return app && app->isActive();
    };
    ASSERT_TRUE(waitUntil([&] { return programSeesActive(raised); }, 5s, &probe))
        << "the window that came last has the keyboard; it is in " << probe.activeWindow();
    ASSERT_TRUE(waitUntil(
        [&] {
            runCommand("xdotool", {"mousemove", QString::number(atX(580)),
                                   QString::number(atY(600)), "click", "1"});
            return probe.activeWindow() == clicked &&
                   WinInfo::getZOrder(clicked) > WinInfo::getZOrder(raised);
        },
        5s, &probe))
        << "the click counts the window as brought forward last: the keyboard is in "
        << probe.activeWindow() << ", counted " << WinInfo::getZOrder(clicked) << " against "
        << WinInfo::getZOrder(raised);
    client_->send("raise 0");
    ASSERT_TRUE(waitUntil([&] { return inFront(raised, clicked); }, 5s, &probe))
        << probe.describeStacking();

    ASSERT_NO_FATAL_FAILURE(clickPanelButton(probe, right, TrackingAreas::removePanelButton));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto tray = PanInfo::getTray(left);
            const auto frame = probe.frameRect(raised);
            const qvnshared::Rect area = PanInfo::getWindowRect(left);
            return PanInfo::getArrangementCount() == 1 &&
                   std::find(tray.begin(), tray.end(), raised) != tray.end() && frame &&
                   QRect(area.x, area.y, area.width, area.height)
                       .contains(QRect(frame->x, frame->y, frame->width, frame->height)
                                     .adjusted(4, 4, -4, -4));
        },
        10s, &probe))
        << "the window of the panel taken away went into the one on its left";
    ASSERT_TRUE(inFront(raised, clicked)) << "and stands in front there\n"
                                          << probe.describeStacking();

    ASSERT_NO_FATAL_FAILURE(clickPopOutButton(probe, left));
    EXPECT_TRUE(poppedOutTo(probe, raised, *came))
        << "the window in front popped out: " << probe.frameRect(raised).value_or(Rect{});
    EXPECT_EQ(WinInfo::getPanelID(clicked), left) << "the window behind it stays in the panel";
    saveScreenshot("popout-x11-after-the-minus-button");
}

// The window numbers that `arrangement` stores for `panel`.
std::vector<uint32_t> windowsStoredIn(const std::vector<qvncore::Panel>& arrangement,
                                      uint64_t panel) {
    std::vector<uint32_t> numbers;
    for (const qvncore::Panel& stored : arrangement) {
        if (stored.name() == std::to_string(panel)) {
            for (const qvncore::PanelWindow& held : stored.windows()) {
                numbers.push_back(held.number);
            }
        }
    }
    return numbers;
}

// The panel a window popped out of is empty: the auto-saved session (which a quit or a crash
// leaves for "Continue Where You Left Off") and a save by the panel's Save button store no window
// in it, where opening them again would pull the window back into the panel, and its pop-out
// button, pressed again after the window was moved on, leaves the window where it is.
TEST_F(PopOutX11Test, APanelEmptiedByAPopOutHoldsNoWindowForASaveOrItsButtons) {
    X11Probe probe;
    ASSERT_TRUE(probe.hasWindowManager());
    WorkspacesTabViewModel::shared();
    // The first save's confirmation has tests of its own.
    qvncore::Settings::settings().write<bool>(
        WorkspacesTabViewModel::shared().firstSaveCompletedKey(), true);
    ASSERT_NO_FATAL_FAILURE(openTwoPanels());
    const uint64_t left = PanInfo::panelIDFromArrangementID(1);
    const uint64_t right = PanInfo::panelIDFromArrangementID(2);
    ASSERT_TRUE(
        openInto(probe, other_, "Left Panel", geometry(400, 300, 320, 300), "3fbf5f", left));
    const auto came =
        openInto(probe, client_, "Popped", geometry(400, 200, 1120, 200), "4e62f2", right);
    ASSERT_TRUE(came);
    const uint32_t window = client_->window();
    const auto inSession = [](uint64_t panel) {
        return windowsStoredIn(qvncore::WorkspaceManager::currentWorkspace().arrangement, panel);
    };
    ASSERT_TRUE(
        waitUntil([&] { return inSession(right) == std::vector<uint32_t>{window}; }, 5s, &probe))
        << "the session keeps the panel's window";

    ASSERT_NO_FATAL_FAILURE(clickPopOutButton(probe, right));
    ASSERT_TRUE(poppedOutTo(probe, window, *came))
        << "popped out at its own place: " << probe.frameRect(window).value_or(Rect{});
    EXPECT_TRUE(waitUntil([&] { return inSession(right).empty(); }, 5s, &probe))
        << "the session keeps the window popped out in the panel it left";

    ASSERT_NO_FATAL_FAILURE(clickPanelButton(probe, left, TrackingAreas::saveButton));
    ASSERT_TRUE(
        waitUntil([] { return qvncore::WorkspaceManager::workspacesCount() == 1; }, 5s, &probe))
        << "the Save button saved the workspace";
    const auto saved = qvncore::WorkspaceManager::workspaceAt(0);
    ASSERT_TRUE(saved);
    EXPECT_EQ(windowsStoredIn(saved->arrangement, left), std::vector<uint32_t>{other_->window()});
    EXPECT_EQ(windowsStoredIn(saved->arrangement, right), std::vector<uint32_t>{})
        << "the window popped out is saved in the panel it left";

    // Moved on by the user, clear of the panels; then the emptied panel's pop-out button.
    client_->send("move 0 " + std::to_string(atX(1700)) + " " + std::to_string(atY(700)));
    Rect movedTo;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto frame = probe.frameRect(window);
            movedTo = frame.value_or(Rect{});
            return frame && frame->x >= atX(1650) && WinInfo::getRect(window).origin.x >= atX(1650);
        },
        5s, &probe));
    ASSERT_NO_FATAL_FAILURE(clickPopOutButton(probe, right));
    EXPECT_FALSE(waitUntil(
        [&] {
            const auto frame = probe.frameRect(window);
            return !frame || !nearlyEqual(*frame, movedTo);
        },
        1s, &probe))
        << "the button of the panel it left moved the window to "
        << probe.frameRect(window).value_or(Rect{});
    saveScreenshot("popout-x11-the-emptied-panel-holds-no-window");
}

} // namespace
