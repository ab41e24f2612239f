/*
 * Drives the shared Explorer window controller through simulated input, displays and time, and
 * checks when the window shows or hides, where it lands and which sounds, posts, log lines and
 * stored settings result. The fixture reaches the controller through explorer(), which connects
 * the presenter before handing out the instance, and records posts on the default notification
 * center. Simulated presses and focus changes leave work on a queue, so tests check the state both
 * before and after runUntilIdle(), while advance() covers the fade and the delayed frame write.
 * SharedInstances::resetAll() stands in for a new run: settings survive it, the window does not.
 */
#include "Windows/ExplorerWindow.h"

#include "ExplorerTabs/ExplorerViewModel.h"
#include "Managers/DesktopVisibilityManager.h"
#include "Managers/ExplorerPresenter.h"
#include "NativeDesktopLayer/CALayer/BlurWindowController.h"
#include "QvnShared/QvnNotifications.h"
#include "Utilities/ApplicationIdentity.h"
#include "Utilities/WindowFrame.h"
#include "platform/NSScreen.h"
#include "platform/SharedInstances.h"
#include "platform/sim/SimulatedDesktop.h"
#include "platform/sim/SimulatedInput.h"
#include "qvncore/AudioPlayer.h"
#include "support/BusRecorder.h"
#include "support/QuorvaneTest.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::CGPoint;
using platform::CGRect;
using platform::sim::SimulatedInput;
using qvncore::AudioPlayer;
namespace notifications = qvnshared::notifications;

// Sounds are compared as whole requests in playing order: a toggle that opens on a given tab plays
// kClick and then kToggled, one without a tab plays kToggled alone.
constexpr AudioPlayer::Request kClick{AudioPlayer::Kind::explorer, 17};
constexpr AudioPlayer::Request kToggled{AudioPlayer::Kind::explorer, 47};

// Gives the tests the controller, its window and its frame through static accessors that look the
// instance up anew on every call, so they stay valid after a test has reset the shared instances.
class ExplorerWindowTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        // The recorder is built after the base class's set-up, which is why uiBus is an optional
        // and not a plain member.
        uiBus.emplace(platform::NotificationCenter::defaultCenter(), "explorer");
    }

    // Connecting comes first and is repeated on every call, so a controller fetched after
    // SharedInstances::resetAll() is reached with the presenter connection made too.
    static ExplorerWindow& explorer() {
        ExplorerWindow::connectToPresenter();
        return ExplorerWindow::shared();
    }
    static QWidget& window() { return *explorer().window(); }
    static CGRect frame() { return WindowFrame::frame(window()); }
    static CGRect mainScreen() { return platform::NSScreen::main()->frame; }

    // Shown by the toggle, with the sounds and posts of that cleared.
    void showByToggle() {
        // Passing no tab leaves the selection alone. The explorer must be hidden at this point,
        // because a toggle on a visible one hides it and the assertion below would fail.
        explorer().toggleVisibility(std::nullopt);
        runUntilIdle();
        ASSERT_TRUE(explorer().isVisible());
        AudioPlayer::clearPlayedSounds();
        uiBus->posts.clear();
        log().clear();
    }

    // The text is x, y, width and height parted by spaces. Tests call this before the window is
    // built, since the kept frame has to be there for the first show. The temporary QSettings
    // object writes its change out when it is destroyed at the end of the statement.
    static void saveFrame(const QString& text) {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, kBundleIdentifier, "UserDefaults")
            .setValue("NSWindow Frame ExplorerWindow", text);
    }

    // Reads through a new QSettings object with the same arguments as saveFrame(), so both use one
    // store. The result is an empty string while no frame has been written.
    static QString storedFrame() {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, kBundleIdentifier,
                         "UserDefaults")
            .value("NSWindow Frame ExplorerWindow")
            .toString();
    }

    // A missing key, or a value of another type, comes back as a default-constructed SidebarItem
    // and not as an error.
    static SidebarItem tabOf(const platform::Notification& post, const char* key) {
        return post.userInfo.value(key).value<SidebarItem>();
    }

    // A press that another program receives, with the program already no longer the active
    // one (its resign message not yet handled).
    static void pressInAnotherProgram(CGPoint point) {
        // The order matters: the press must find the program inactive already, while the message
        // about the focus loss waits for runUntilIdle(). A test can therefore look at the state
        // between the two.
        SimulatedInput::shared().setApplicationActive(false);
        SimulatedInput::shared().pressOtherButton(point);
    }

    // A press as the window system delivers it: to the native window, which hands it on to
    // the widget under the point.
    static void pressOn(QWidget& window) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // sendEvent() delivers before it returns, so the event can live on the stack and its
        // effects can be checked right after the call. Sending to the native window and not to the
        // widget takes the press along the whole delivery path.
        QApplication::sendEvent(WindowFrame::handle(window), &press);
    }

    // showByToggle() clears the log, so the count covers what happened since the last call of it.
    // The reason text tells which path hid the window, which visibility alone cannot.
    int hidingLines(const std::string& why) { return log().count("[Explorer] Hiding: " + why); }

    std::optional<quorvane::testing::BusRecorder> uiBus;
};

TEST_F(ExplorerWindowTest, TheWindowIsBuiltOnceOffScreenAboveTheStatusBar) {
    ExplorerWindow& controller = explorer();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_FALSE(controller.isVisible());
    EXPECT_EQ(WindowFrame::level(window()), 26);
    EXPECT_EQ(WindowFrame::alpha(window()), 0.0);
    // Size and place are separate here: the window already has its full 1024 by 620 but lies
    // outside the screen, with alpha 0.
    EXPECT_FALSE(ExplorerWindow::isWindowOnScreen(WindowFrame::outerFrame(window())))
        << "left off screen by the preload";
    EXPECT_EQ(frame().size, platform::CGSize(1024, 620));
    EXPECT_TRUE(controller.usesBlur());
    // Creating it made the navigation model, on the workspaces tab.
    EXPECT_TRUE(platform::SharedInstances::exists<ExplorerViewModel>());
    // Whether the model exists is asked before this line, because shared() could itself create it
    // and make that check meaningless.
    EXPECT_EQ(ExplorerViewModel::shared().selectedTab(), SidebarItem::workspaces());
    EXPECT_TRUE(ExplorerPresenter::shared().isConnected());
    EXPECT_EQ(ExplorerPresenter::shared().windowLevel(), 26);
}

TEST_F(ExplorerWindowTest, ToggleShowsOnTheTabWithTheClickTheToggleSoundAndThePostsInOrder) {
    // Building the controller before the observer and the sound reset keeps anything its creation
    // causes out of the results.
    explorer();
    // What each post sees when it arrives.
    std::vector<std::pair<std::string, bool>> seen;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Inline delivery runs the lambda during the post itself, so it records the visibility of that
    // very moment: still false for the tab change, already true for the show. Delivery after the
    // toggle would see true for both.
    platform::ScopedObserver observer(
        center, center.addObserver("", platform::Delivery::inlineOnPostingThread,
                                   [&seen](const platform::Notification& post) {
                                       if (post.name.starts_with("explorer")) {
                                           seen.emplace_back(post.name,
                                                             ExplorerWindow::shared().isVisible());
                                       }
                                   }));
    AudioPlayer::clearPlayedSounds();
    explorer().toggleVisibility(SidebarItem::notifications());
    EXPECT_TRUE(explorer().isVisible());
    EXPECT_EQ(AudioPlayer::playedSounds(), (std::vector<AudioPlayer::Request>{kClick, kToggled}));
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, bool>>{{notifications::explorerTabChanged, false},
                                                         {notifications::explorerDidShow, true}}));
    ASSERT_EQ(uiBus->posts.size(), 2U);
    EXPECT_EQ(tabOf(uiBus->posts[0], notifications::keys::tab), SidebarItem::notifications());
    EXPECT_EQ(tabOf(uiBus->posts[0], notifications::keys::previousTab), SidebarItem::workspaces());
    EXPECT_TRUE(uiBus->posts[1].userInfo.isEmpty());
    EXPECT_EQ(ExplorerViewModel::shared().selectedTab(), SidebarItem::notifications());
}

// Passing the permissions tab to a toggle that hides must leave the workspaces tab selected. The
// state is checked without running the queue or advancing time, so hiding and the drop to alpha 0
// have to be immediate.
TEST_F(ExplorerWindowTest, ToggleOnAVisibleExplorerHidesItSilentlyAndIgnoresTheTab) {
    showByToggle();
    explorer().toggleVisibility(SidebarItem::permissions());
    EXPECT_FALSE(explorer().isVisible());
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(WindowFrame::alpha(window()), 0.0);
    EXPECT_TRUE(AudioPlayer::playedSounds().empty());
    EXPECT_TRUE(uiBus->posts.empty());
    EXPECT_EQ(ExplorerViewModel::shared().selectedTab(), SidebarItem::workspaces());

    // Without a tab it opens on the tab last selected; quick toggles follow each other.
    ExplorerViewModel::shared().setSelectedTab(SidebarItem::wallpaperGallery());
    AudioPlayer::clearPlayedSounds();
    explorer().toggleVisibility(std::nullopt);
    EXPECT_TRUE(explorer().isVisible());
    // No click here: the tab was chosen on the model and the toggle was given none, so just the
    // toggle sound is played.
    EXPECT_EQ(AudioPlayer::playedSounds(), (std::vector<AudioPlayer::Request>{kToggled}));
    explorer().toggleVisibility(std::nullopt);
    EXPECT_FALSE(explorer().isVisible());
    explorer().toggleVisibility(std::nullopt);
    EXPECT_TRUE(explorer().isVisible());
    EXPECT_EQ(ExplorerViewModel::shared().selectedTab(), SidebarItem::wallpaperGallery());
}

// Asking for the tab that is already selected is not filtered out as no change: one post still
// goes out, with workspaces as both the new and the previous tab.
TEST_F(ExplorerWindowTest, ToggleOnTheSelectedTabStillClicksAndPostsTheSameTabTwice) {
    explorer();
    AudioPlayer::clearPlayedSounds();
    explorer().toggleVisibility(SidebarItem::workspaces());
    EXPECT_EQ(AudioPlayer::playedSounds(), (std::vector<AudioPlayer::Request>{kClick, kToggled}));
    ASSERT_EQ(uiBus->count(notifications::explorerTabChanged), 1);
    EXPECT_EQ(tabOf(uiBus->posts[0], notifications::keys::tab), SidebarItem::workspaces());
    EXPECT_EQ(tabOf(uiBus->posts[0], notifications::keys::previousTab), SidebarItem::workspaces());
}

TEST_F(ExplorerWindowTest, ShowBringsItOnScreenWithoutASoundOrAPost) {
    explorer();
    AudioPlayer::clearPlayedSounds();
    explorer().show();
    EXPECT_TRUE(explorer().isVisible());
    EXPECT_TRUE(AudioPlayer::playedSounds().empty());
    EXPECT_TRUE(uiBus->posts.empty());
    // Visibility turns true at once, while the alpha rises over time, so it is checked after a
    // simulated second.
    advance(1.0);
    EXPECT_DOUBLE_EQ(WindowFrame::alpha(window()), 1.0) << "faded in";
}

TEST_F(ExplorerWindowTest, TheCloseButtonHidesAndTheNextToggleShowsTheSameWindow) {
    showByToggle();
    QWidget* shown = &window();
    // QWidget::close() returns false when the close event is refused. The window is hidden instead
    // of closed, and the pointer comparison below proves that it is reused.
    EXPECT_FALSE(window().close());
    EXPECT_FALSE(explorer().isVisible());
    explorer().toggleVisibility(std::nullopt);
    EXPECT_TRUE(explorer().isVisible());
    EXPECT_EQ(&window(), shown);
}

TEST_F(ExplorerWindowTest, TheFirstShowCentresTheWindowAtItsKeptSize) {
    // Only the size of the kept frame counts on the first show. The position 40, 60 is dropped:
    // the left edge becomes midX - 450, half of 900, and the other edge midY - 250, half of 500.
    saveFrame("40 60 900 500");
    explorer().show();
    const CGRect screen = mainScreen();
    EXPECT_EQ(frame(), CGRect(screen.midX() - 450, screen.midY() - 250, 900, 500));
}

// A frame kept from a screen that is gone, or larger than the screen now: the window opens
// centred on the main screen, shrunk to 0.9 of it where it does not fit. A kept text that is no
// frame (numbers that are not finite included) counts as none: the default size, centred.
TEST_F(ExplorerWindowTest, AKeptFrameOnNoScreenOrTooLargeOpensCentredOnTheMainScreen) {
    const CGRect screen = mainScreen();
    struct Case {
        QString kept;
        platform::CGSize size;
    };
    // The third case expects a shrink in both directions, which holds as long as 0.9 of the test
    // screen is smaller than 2560 by 1440. On a 1920 by 1080 screen at the origin it would give
    // 1728 by 972, placed at 96, 54.
    const Case cases[] = {
        {"3000 2000 800 500", {800, 500}},
        {"-2500 100 800 500", {800, 500}},
        {"3000 0 2560 1440", {0.9 * screen.width(), 0.9 * screen.height()}},
        {"not a frame", {1024, 620}},
        {"nan 60 900 500", {1024, 620}},
        {"40 inf 900 500", {1024, 620}},
        {"40 60 inf 500", {1024, 620}},
        {"40 60 900 nan", {1024, 620}},
        {"-inf 60 900 500", {1024, 620}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept.toStdString());
        // The window must be built anew for every case, or it would keep the frame of the case
        // before. The reset comes before the new text is saved, so nothing the old window writes
        // can replace it.
        platform::SharedInstances::resetAll();
        saveFrame(c.kept);
        explorer().show();
        // Values are rounded because 0.9 of a screen side, or half of an odd size, need not be a
        // whole number.
        EXPECT_EQ(frame(), CGRect(std::round(screen.midX() - c.size.width / 2),
                                  std::round(screen.midY() - c.size.height / 2),
                                  std::round(c.size.width), std::round(c.size.height)));
    }
}

TEST_F(ExplorerWindowTest, LaterShowsKeepThePlaceUnlessHalfTheTitleStripIsOffScreen) {
    showByToggle();
    const CGRect screen = mainScreen();
    WindowFrame::setFrame(window(), CGRect(100, 150, 1024, 620));
    explorer().hide();
    explorer().show();
    EXPECT_EQ(frame(), CGRect(100, 150, 1024, 620)) << "the user's place is kept";

    // Exactly half of the title strip on the screen is not enough.
    WindowFrame::setFrame(window(), CGRect(screen.maxX() - 512, 150, 1024, 620));
    // With the left edge at maxX - 512, exactly 512 of the 1024 points of width are on the screen,
    // which is half and counts as off screen. One point further in, 513 are visible and the answer
    // turns to true.
    EXPECT_FALSE(ExplorerWindow::isWindowOnScreen(frame()));
    EXPECT_TRUE(ExplorerWindow::isWindowOnScreen(CGRect(screen.maxX() - 513, 150, 1024, 620)));
    EXPECT_FALSE(ExplorerWindow::isWindowOnScreen(CGRect(100, screen.maxY() + 40, 1024, 620)));
    // Just 300 of 1024 points remain visible, so the next show centres the window, with offsets
    // 512 and 310 as half of its width and height.
    WindowFrame::setFrame(window(), CGRect(screen.maxX() - 300, 150, 1024, 620));
    explorer().hide();
    explorer().show();
    EXPECT_EQ(frame(), CGRect(screen.midX() - 512, screen.midY() - 310, 1024, 620));
}

// Left on a second screen that is unplugged while the Explorer is hidden: the next show centres
// it on the main screen instead of opening it where nobody can see it.
TEST_F(ExplorerWindowTest, AWindowLeftOnAScreenUnpluggedSinceOpensCentredOnTheMainScreen) {
    auto& desktop = platform::sim::SimulatedDesktop::shared();
    // Copied before the displays are replaced, so the same primary screen can be described again
    // when the second one is taken away.
    const platform::NSScreen primary = platform::NSScreen::screens().front();
    const platform::sim::SimDisplay primaryDisplay{
        primary.displayID, CGRect(0, 0, primary.frame.width(), primary.frame.height()),
        primary.visibleFrame};
    // The second display starts where the primary one ends, at x equal to the primary width, so
    // the two touch without overlapping.
    desktop.setDisplays({primaryDisplay, {77, CGRect(primary.frame.width(), 0, 1920, 1080), {}}});
    runUntilIdle();
    ASSERT_EQ(platform::NSScreen::screens().size(), 2U);
    const CGRect second = platform::NSScreen::screens()[1].frame;
    showByToggle();
    // Lies wholly on the second screen: 200 + 1024 = 1224 of its 1920 points in width, and 700 -
    // 620 = 80 points short of its maxY.
    const CGRect onSecond(second.minX() + 200, second.maxY() - 700, 1024, 620);
    WindowFrame::setFrame(window(), onSecond);
    explorer().hide();
    explorer().show();
    EXPECT_EQ(frame(), onSecond) << "kept on the second screen while it is there";

    explorer().hide();
    desktop.setDisplays({primaryDisplay});
    // The display change has to be handled before the show, which then finds no screen under the
    // window's old place.
    runUntilIdle();
    explorer().show();
    const CGRect screen = mainScreen();
    EXPECT_EQ(frame(), CGRect(screen.midX() - 512, screen.midY() - 310, 1024, 620));
}

// A drag moves the window many times a second: the settings file is written once the window has
// stood still, not at every step.
TEST_F(ExplorerWindowTest, AMovedOrResizedFrameIsWrittenOnceItSettles) {
    showByToggle();
    const QString kept = storedFrame();
    // Every step waits half the delay, so five steps take two and a half delays in total. A timer
    // started by the first move and not restarted would have written by the second step.
    for (int step = 1; step <= 5; ++step) {
        WindowFrame::setFrame(window(), CGRect(100 + 10 * step, 150, 1000 + step, 620));
        runUntilIdle();
        advance(ExplorerWindow::kFrameSaveDelay / 2);
        EXPECT_EQ(storedFrame(), kept) << "step " << step;
    }
    // Half the delay has already passed since the fifth move, so this second half completes it.
    // The last step gave x = 100 + 50 = 150 and width = 1000 + 5 = 1005.
    advance(ExplorerWindow::kFrameSaveDelay / 2);
    EXPECT_EQ(storedFrame(), "150 150 1005 620");
    EXPECT_EQ(frame(), CGRect(150, 150, 1005, 620));

    // A hide writes the frame at once; the write still waiting then changes nothing.
    WindowFrame::setFrame(window(), CGRect(200, 160, 1005, 620));
    // Lets the move be noticed, so that a delayed write is waiting when hide() stores the frame
    // itself.
    runUntilIdle();
    explorer().hide();
    EXPECT_EQ(storedFrame(), "200 160 1005 620");
    advance(ExplorerWindow::kFrameSaveDelay);
    EXPECT_EQ(storedFrame(), "200 160 1005 620");
}

TEST_F(ExplorerWindowTest, TheFrameIsKeptAcrossRuns) {
    showByToggle();
    WindowFrame::setFrame(window(), CGRect(120, 140, 800, 560));
    // The hide stores the frame at once, so it is in the settings before the reset drops the
    // window.
    explorer().hide();
    platform::SharedInstances::resetAll();
    explorer().show();
    const CGRect screen = mainScreen();
    EXPECT_EQ(frame().size, platform::CGSize(800, 560)) << "the kept size";
    EXPECT_EQ(frame().origin, CGPoint(screen.midX() - 400, screen.midY() - 280))
        << "centred: the preload left it off screen";
}

TEST_F(ExplorerWindowTest, APressInAnotherProgramOutsideTheExplorerHidesIt) {
    showByToggle();
    // The point 5, 5 lies outside the centred window. The log counts below make sure that the
    // press caused the hide and not the focus loss that is also waiting.
    pressInAnotherProgram(CGPoint(5, 5));
    EXPECT_TRUE(explorer().isVisible()) << "the hide runs after the monitor";
    runUntilIdle();
    EXPECT_FALSE(explorer().isVisible());
    EXPECT_EQ(hidingLines("click outside app"), 1);
    EXPECT_EQ(hidingLines("app lost focus"), 0) << "already hidden when the focus loss arrived";
}

TEST_F(ExplorerWindowTest, APressInsideTheExplorersFrameOrWhileActiveIsNoReasonToHide) {
    showByToggle();
    // Still the active program: the monitor leaves it to the loss of focus that follows.
    SimulatedInput::shared().pressOtherButton(CGPoint(5, 5));
    runUntilIdle();
    EXPECT_TRUE(explorer().isVisible());

    // A window of another program floating over the Explorer takes the press.
    pressInAnotherProgram(CGPoint(frame().midX(), frame().midY()));
    EXPECT_EQ(hidingLines("click outside app"), 0);
    runUntilIdle();
    EXPECT_EQ(hidingLines("app lost focus"), 1);
    EXPECT_FALSE(explorer().isVisible());
}

// Covers the focus path alone: without a press, the window stays visible until the queued message
// is handled.
TEST_F(ExplorerWindowTest, LosingTheFocusHidesIt) {
    showByToggle();
    SimulatedInput::shared().setApplicationActive(false);
    EXPECT_TRUE(explorer().isVisible());
    runUntilIdle();
    EXPECT_FALSE(explorer().isVisible());
    EXPECT_EQ(hidingLines("app lost focus"), 1);
}

// Toggled off and on again before the program's queue runs: the focus loss that the hide
// caused is not a reason to hide the window shown after it.
TEST_F(ExplorerWindowTest, AFocusLossFromBeforeTheLastShowLeavesItShown) {
    showByToggle();
    SimulatedInput::shared().setApplicationActive(false);
    // The two toggles hide and show the window while the focus loss is still waiting, so when the
    // queue runs, that message is older than the last show and must be ignored.
    explorer().toggleVisibility(std::nullopt);
    explorer().toggleVisibility(std::nullopt);
    runUntilIdle();
    EXPECT_TRUE(explorer().isVisible());
    EXPECT_EQ(hidingLines("app lost focus"), 0);
}

TEST_F(ExplorerWindowTest, APressOnABlurBackdropHidesItAndStillReachesTheBackdrop) {
    showByToggle();
    BlurWindowController::shared().show(25);
    QWidget* backdrop = BlurWindowController::shared().windows().front();
    // What the backdrop's own content receives: the press must still arrive.
    struct PressCounter : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            presses += event->type() == QEvent::MouseButtonPress ? 1 : 0;
            // Returning false lets the press travel on, so counting it does not change what is
            // being tested.
            return false;
        }
    } counter;
    // childAt() returns null where no child covers the point, and then the backdrop itself is the
    // receiver.
    QWidget* content = backdrop->childAt(10, 10) ? backdrop->childAt(10, 10) : backdrop;
    content->installEventFilter(&counter);
    pressOn(*backdrop);
    EXPECT_EQ(counter.presses, 1);
    EXPECT_EQ(hidingLines("clicked blur window"), 1);
    // The backdrops are gone after this, so the pointers taken from the controller above must not
    // be used any more.
    runUntilIdle();
    EXPECT_FALSE(explorer().isVisible());
    EXPECT_TRUE(BlurWindowController::shared().windows().empty());

    // A press on another of the program's windows hides nothing.
    showByToggle();
    QWidget other;
    other.resize(50, 50);
    // Showing the widget gives it the native window that pressOn() sends the event to.
    other.show();
    pressOn(other);
    runUntilIdle();
    EXPECT_TRUE(explorer().isVisible());
}

// While a preview or info view suspends it, or the desktop is being shown, no path hides it.
TEST_F(ExplorerWindowTest, NoPathHidesItWhileSuspendedOrWhileTheDesktopIsShown) {
    enum class Reason { suspended, desktopShown };
    for (const Reason reason : {Reason::suspended, Reason::desktopShown}) {
        SCOPED_TRACE(reason == Reason::suspended ? "suspended" : "desktop shown");
        showByToggle();
        if (reason == Reason::suspended) {
            ExplorerPresenter::shared().setAutoHideSuspended(true);
            EXPECT_TRUE(explorer().isAutoHideSuspended());
        } else {
            DesktopVisibilityManager::shared().isDesktopVisible = true;
        }
        // This sets off two paths at once, the press outside and the waiting focus loss. The press
        // on the backdrop adds the third, so one run of the queue covers them all.
        pressInAnotherProgram(CGPoint(5, 5));
        BlurWindowController::shared().show(25);
        pressOn(*BlurWindowController::shared().windows().front());
        runUntilIdle();
        EXPECT_TRUE(explorer().isVisible());
        EXPECT_EQ(log().count("[Explorer] Hiding: click outside app") +
                      log().count("[Explorer] Hiding: clicked blur window") +
                      log().count("[Explorer] Hiding: app lost focus"),
                  0);
        // Both blocks are lifted whichever one was set, and the explorer is hidden and the program
        // made active again. The next round needs this: its toggle must show and not hide, and its
        // focus loss must start from an active program.
        ExplorerPresenter::shared().setAutoHideSuspended(false);
        DesktopVisibilityManager::shared().isDesktopVisible = false;
        explorer().hide();
        SimulatedInput::shared().setApplicationActive(true);
        runUntilIdle();
    }
}

} // namespace
