// Presses on the panel chrome, made through the simulated pointer as a person's clicks arrive:
// which press is taken, and what the buttons and tray entries do once the tap has answered.

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/ViewTag.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/DimmerSliderHandler.h"
#include "QvnShared/ModelState.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/LogFormat.h"
#include "platform/RunningApplication.h"
#include "qvncore/BrowserAdapterServer.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/Settings.h"
#include "qvncore/WorkspaceManager.h"
#include "support/RecordingExplorer.h"

#include "MouseTest.h"
#include "support/PanelRegistration.h"
#include "support/ScriptedFirstSaveConfirmation.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace quorvane::mouse {
namespace {

const Rect kLeft(277, 135, 432, 540);
const Rect kRight(731, 135, 432, 540);
// Two panels that leave room at the right for a third: a gap and a fifth of the screen.
const std::vector<Rect> kRoomForAThird = {Rect(100, 135, 432, 540), Rect(554, 135, 288, 540)};

// The core's adapter server in the test's runtime folder, stopped with the test.
class AdapterServerForTest {
public:
    AdapterServerForTest()
        : running_(qvncore::BrowserAdapterServer::start()) {}
    ~AdapterServerForTest() { qvncore::BrowserAdapterServer::stop(); }
    bool running() const { return running_; }
    std::string path() const { return qvncore::BrowserAdapterServer::socketPath(); }
    // The server reads on a thread of its own: a bounded wait for what it has taken in.
    template <typename Condition> bool waitUntil(Condition condition) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

private:
    bool running_;
};

// An adapter on the server's socket that has announced itself under `browser`, until it goes.
class AdapterConnection {
public:
    AdapterConnection(const std::string& path, const std::string& browser) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (fd_ < 0 ||
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "cannot connect to " << path;
            return;
        }
        // One frame: its length in the machine's byte order, then the handshake.
        const std::string body = R"({"message": "connect", "browser": ")" + browser + "\"}";
        const auto length = static_cast<uint32_t>(body.size());
        std::string frame(reinterpret_cast<const char*>(&length), sizeof length);
        frame += body;
        EXPECT_EQ(::write(fd_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    }
    ~AdapterConnection() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    AdapterConnection(const AdapterConnection&) = delete;
    AdapterConnection& operator=(const AdapterConnection&) = delete;

private:
    int fd_ = -1;
};

// The Explorer as the buttons see it: shown and hidden by the toggle.
class FakeExplorer : public quorvane::testing::RecordingExplorer {
public:
    std::vector<std::optional<SidebarItem>> shownWith;
    int toggleHides = 0;

    void toggleVisibility(std::optional<SidebarItem> tab) override {
        if (visible) {
            visible = false;
            ++toggleHides;
            return;
        }
        visible = true;
        shownWith.push_back(tab);
    }
};

class PanelButtonsTest : public MouseTest {
protected:
    void SetUp() override {
        MouseTest::SetUp();
        explorer = std::make_shared<FakeExplorer>();
        ExplorerPresenter::shared().connect(explorer);
        PanelButtonHandler::shared();
        // The pop-out and thumbnail buttons act through the cards, which the preload makes.
        DetachedWindowManager::shared();
        runUntilIdle();
    }

    static PanelButtonHandler& buttons() { return PanelButtonHandler::shared(); }

    // A click as a person makes it; answers whether the press went on to the application
    // underneath. The actions it starts have not run yet when it returns.
    static bool click(CGPoint point) {
        const bool passedOn = input().pressLeft(point);
        input().releaseLeft(point);
        return passedOn;
    }
    static bool clickAndSettle(CGPoint point) {
        const bool passedOn = click(point);
        runUntilIdle();
        return passedOn;
    }

    // A window of a new application in the panel: the first becomes its main window, every
    // one is listed in its tray.
    static uint32_t windowInPanel(uint64_t panel, int32_t pid, const std::string& bundle) {
        startApp(pid, bundle);
        const Rect rect = PanInfo::getWindowRect(panel);
        const uint32_t number = trackWindow(pid, CGRect(rect));
        quorvane::testing::putWindowInPanel(panel, number);
        return number;
    }

    // The chrome as the desktop layer draws it: the trays register their entries.
    void draw() {
        background().BackgroundWindow::createPanelLayer();
        background().BackgroundWindow::redrawPanelLayer(false);
    }

    // Where the tray entry of the panel was drawn, as a pointer position.
    static CGPoint trayEntry(uint64_t panel, size_t index) {
        const CGRect rect = PanInfo::getWindowsInTray(panel).at(index);
        return at(rect.midX(), rect.midY());
    }

    static uint32_t frontWindow() { return desktop().windowNumbers().front(); }

    static void setArea(uint64_t panel, TrackingAreas area, Rect rect) {
        qvnshared::detail::modelState().panInfoMap.at(panel).trackingAreas[static_cast<size_t>(
            area)] = rect;
    }

    std::shared_ptr<FakeExplorer> explorer;
};

// ---- Which press is taken

TEST_F(PanelButtonsTest, ButtonsAreFoundInSlotOrderThenInTheirAreaOrder) {
    makeArrangement({kLeft, kRight});
    const std::vector<TrackingAreas> order = {
        TrackingAreas::workspacesButton, TrackingAreas::saveButton,
        TrackingAreas::settingsButton,   TrackingAreas::restoreButton,
        TrackingAreas::thumbnailButton,  TrackingAreas::pinButton,
        TrackingAreas::splitButton,      TrackingAreas::removePanelButton};
    // Every button of both panels on one square, so only the order decides.
    const Rect square(100, 100, 40, 40);
    for (const uint64_t panel : {slot(1), slot(2)}) {
        for (const TrackingAreas area : order) {
            setArea(panel, area, square);
        }
    }
    const CGPoint point = at(120, 120);
    for (const uint64_t panel : {slot(1), slot(2)}) {
        for (const TrackingAreas area : order) {
            EXPECT_EQ(PanelButtonHandler::findButton(point),
                      (PanelButtonHandler::ButtonHit{panel, area}))
                << panel << " " << static_cast<int>(area);
            setArea(panel, area, Rect());
        }
    }
    EXPECT_EQ(PanelButtonHandler::findButton(point), std::nullopt);
}

TEST_F(PanelButtonsTest, WithoutPanelsNothingIsAButtonOrATrayEntry) {
    makeArrangement({kLeft});
    const CGPoint button = middleOf(slot(1), TrackingAreas::saveButton);
    ASSERT_TRUE(buttons().canHandle(button));
    PanInfo::getPanInfo(slot(1)).eraseContainerEntry();
    PanInfo::setArrangementCount(0);
    EXPECT_EQ(PanelButtonHandler::findButton(button), std::nullopt);
    EXPECT_EQ(PanelButtonHandler::findTrayItem(button), std::nullopt);
    EXPECT_FALSE(buttons().canHandle(button));
    EXPECT_TRUE(click(button)) << "the press goes on";
}

TEST_F(PanelButtonsTest, ATrayEntryOverAButtonTakesThePress) {
    makeArrangement({kLeft});
    const uint32_t main = windowInPanel(slot(1), 5100, "com.example.main");
    const uint32_t other = windowInPanel(slot(1), 5101, "com.example.other");
    draw();
    ASSERT_EQ(background().getTrayWindowID(slot(1), 1), other);
    desktop().bringToFront(main);
    // The split button moved under the second tray entry.
    const CGRect entry = PanInfo::getWindowsInTray(slot(1)).at(1);
    setArea(slot(1), TrackingAreas::splitButton, Rect(entry));
    BusRecorder bus;

    EXPECT_FALSE(clickAndSettle(trayEntry(slot(1), 1)));
    EXPECT_EQ(frontWindow(), other);
    EXPECT_EQ(bus.count(qvnshared::notifications::addArrangementPanelNotification), 0);
    EXPECT_EQ(input().activationRequests, 1) << "the program becomes active for a tray click";
}

TEST_F(PanelButtonsTest, DragsAndTheReleaseFollowTheirPress) {
    makeArrangement({kLeft, kRight});
    const CGPoint button = middleOf(slot(2), TrackingAreas::splitButton);
    ASSERT_FALSE(input().pressLeft(button));
    EXPECT_TRUE(buttons().isTrackingClickSequence);
    EXPECT_FALSE(input().dragLeft(at(10, 10))) << "a taken press keeps its drags";
    EXPECT_FALSE(input().releaseLeft(at(10, 10)));
    EXPECT_FALSE(buttons().isTrackingClickSequence);
    runUntilIdle();

    const CGPoint window = at(400, 400);
    EXPECT_TRUE(input().pressLeft(window));
    EXPECT_FALSE(buttons().handleMouseDragged(window));
    EXPECT_FALSE(buttons().handleMouseUp(window));
    EXPECT_TRUE(input().releaseLeft(window));
}

TEST_F(PanelButtonsTest, AButtonUnderAnotherWindowIsLeftToThatWindow) {
    makeArrangement({kLeft, kRight});
    const CGPoint button = middleOf(slot(2), TrackingAreas::splitButton);
    const CGRect split = PanInfo::getPanInfo(slot(2)).getTrackingArea(TrackingAreas::splitButton);
    startApp(5200, "com.example.cover");
    trackWindow(5200, CGRect(split.minX() - 20, split.minY() - 20, 200, 200));
    BusRecorder bus;
    EXPECT_TRUE(clickAndSettle(button));
    EXPECT_EQ(bus.count(qvnshared::notifications::addArrangementPanelNotification), 0);
}

// ---- Actions run after the tap has answered

TEST_F(PanelButtonsTest, ActionsRunOnlyAfterTheTapHasAnswered) {
    makeArrangement(kRoomForAThird);
    BusRecorder bus;
    EXPECT_FALSE(click(middleOf(slot(2), TrackingAreas::splitButton)));
    EXPECT_FALSE(click(middleOf(slot(1), TrackingAreas::workspacesButton)));
    EXPECT_TRUE(bus.posts.empty()) << "nothing runs inside the tap's callback";
    EXPECT_FALSE(explorer->visible);

    runUntilIdle();
    EXPECT_EQ(bus.names(), (std::vector<std::string>{
                               qvnshared::notifications::addArrangementPanelNotification}));
    EXPECT_TRUE(explorer->visible);
}

TEST_F(PanelButtonsTest, AddAndRemovePanelPostOnTheDesktopBus) {
    makeArrangement(kRoomForAThird);
    BusRecorder bus;
    clickAndSettle(middleOf(slot(2), TrackingAreas::splitButton));
    clickAndSettle(middleOf(slot(2), TrackingAreas::removePanelButton));
    ASSERT_EQ(bus.names(), (std::vector<std::string>{
                               qvnshared::notifications::addArrangementPanelNotification,
                               qvnshared::notifications::delArrangementPanelNotification}));
    for (const auto& post : bus.posts) {
        EXPECT_FALSE(post.object.isValid());
        EXPECT_TRUE(post.userInfo.isEmpty());
    }
}

// The two panels of the standard layout leave no room at the right for another: "+" is drawn
// disabled and says why instead of promising a panel that a press would not add.
TEST_F(PanelButtonsTest, PlusIsEnabledOnlyWhereAnotherPanelFitsAndSaysWhyNot) {
    makeArrangement({kLeft, kRight});
    PanInfo panel = PanInfo::getPanInfo(slot(2));
    EXPECT_FALSE(background().isButtonEnabled(panel, TrackingAreas::splitButton));
    EXPECT_EQ(background().panelButtonTooltipText(TrackingAreas::splitButton, panel),
              "No room for another panel at the right. Make the panels narrower to add one.");
    BusRecorder bus;
    EXPECT_FALSE(clickAndSettle(middleOf(slot(2), TrackingAreas::splitButton)))
        << "a disabled button still takes its press";
    EXPECT_EQ(bus.count(qvnshared::notifications::addArrangementPanelNotification), 0);

    makeArrangement(kRoomForAThird);
    panel = PanInfo::getPanInfo(slot(2));
    EXPECT_TRUE(background().isButtonEnabled(panel, TrackingAreas::splitButton));
    EXPECT_EQ(background().panelButtonTooltipText(TrackingAreas::splitButton, panel),
              "Creates another panel from the current panel. Split the panel to add another.");
    EXPECT_FALSE(clickAndSettle(middleOf(slot(2), TrackingAreas::splitButton)));
    EXPECT_EQ(bus.count(qvnshared::notifications::addArrangementPanelNotification), 1);
}

TEST_F(PanelButtonsTest, TheExplorerButtonsToggleTheExplorerOnTheirTab) {
    makeArrangement({kLeft});
    EXPECT_TRUE(background().isButtonEnabled(PanInfo::getPanInfo(slot(1)),
                                             TrackingAreas::workspacesButton));
    clickAndSettle(middleOf(slot(1), TrackingAreas::workspacesButton));
    clickAndSettle(middleOf(slot(1), TrackingAreas::workspacesButton));
    clickAndSettle(middleOf(slot(1), TrackingAreas::settingsButton));
    // A visible Explorer hides, whatever the button's tab.
    clickAndSettle(middleOf(slot(1), TrackingAreas::workspacesButton));
    EXPECT_EQ(explorer->shownWith,
              (std::vector<std::optional<SidebarItem>>{
                  SidebarItem::workspaces(),
                  SidebarItem::configCategory(qvncore::CategoryType::personalization)}));
    EXPECT_EQ(explorer->toggleHides, 2);
}

TEST_F(PanelButtonsTest, WithoutAnExplorerItsButtonsAreDisabledAndAPressDoesNothing) {
    ExplorerPresenter::shared().connect(nullptr);
    makeArrangement({kLeft});
    const PanInfo panel = PanInfo::getPanInfo(slot(1));
    EXPECT_FALSE(background().isButtonEnabled(panel, TrackingAreas::workspacesButton));
    EXPECT_FALSE(background().isButtonEnabled(panel, TrackingAreas::settingsButton));

    log().clear();
    EXPECT_FALSE(clickAndSettle(middleOf(slot(1), TrackingAreas::settingsButton)));
    EXPECT_FALSE(log().contains("[Explorer]"));
    EXPECT_FALSE(ExplorerPresenter::shared().isVisible());
}

TEST_F(PanelButtonsTest, DisabledButtonsSwallowThePressAndDoNothing) {
    makeArrangement({kLeft, kRight});
    // Slot 2 is empty: pop-out, thumbnail and pin have no window to act on. A browser without a
    // connected adapter keeps slot 1's pin disabled too.
    windowInPanel(slot(1), 5300, "org.mozilla.firefox");
    log().clear();
    const std::vector<std::pair<uint64_t, TrackingAreas>> disabled = {
        {slot(2), TrackingAreas::restoreButton},
        {slot(2), TrackingAreas::thumbnailButton},
        {slot(2), TrackingAreas::pinButton},
        {slot(1), TrackingAreas::pinButton},
    };
    for (const auto& [panel, area] : disabled) {
        EXPECT_FALSE(clickAndSettle(middleOf(panel, area))) << static_cast<int>(area);
    }
    EXPECT_TRUE(log().lines().empty()) << log().texts().front();
    EXPECT_TRUE(input().delivered.empty());
}

TEST_F(PanelButtonsTest, ThePinButtonLooksAtThePanelsTopmostVisibleWindow) {
    makeArrangement({kLeft});
    const uint32_t main = windowInPanel(slot(1), 5400, "com.example.main");
    const uint32_t back = windowInPanel(slot(1), 5401, "org.mozilla.firefox");
    const uint32_t front = windowInPanel(slot(1), 5402, "com.google.Chrome");
    // A window the registry no longer knows counts as showing, but has no stamp.
    PanInfo::addWindowID(slot(1), 0x7777);
    WinInfo::setZOrder(main, 1);
    WinInfo::setZOrder(back, 3);
    WinInfo::setZOrder(front, 7);
    EXPECT_EQ(PanelButtonHandler::getTopmostVisibleWindowInPanel(slot(1)), front)
        << "the active window while it shows";
    desktop().hideApplication(5402);
    EXPECT_EQ(PanelButtonHandler::getTopmostVisibleWindowInPanel(slot(1)), back);
    desktop().hideApplication(5401);
    EXPECT_EQ(PanelButtonHandler::getTopmostVisibleWindowInPanel(slot(1)), main);
    desktop().hideApplication(5400);
    EXPECT_EQ(PanelButtonHandler::getTopmostVisibleWindowInPanel(slot(1)), std::nullopt)
        << "a window without a stamp is never chosen";
}

// A Chromium window is Chrome's: its pin follows the connection of Chrome's adapter, which
// announces itself with Chrome's key on the core's real socket; any other name leaves it off.
TEST_F(PanelButtonsTest, APinOfAChromiumWindowFollowsTheChromeAdapterConnection) {
    makeArrangement({kLeft});
    windowInPanel(slot(1), 5450, "chromium");
    auto pinEnabled = [&] {
        return background().isButtonEnabled(PanInfo::getPanInfo(slot(1)), TrackingAreas::pinButton);
    };
    EXPECT_FALSE(pinEnabled());

    AdapterServerForTest server;
    ASSERT_TRUE(server.running());
    {
        AdapterConnection misnamed(server.path(), "chromium");
        ASSERT_TRUE(server.waitUntil([] {
            return qvncore::BrowserAdapterServer::connectedBrowsers() ==
                   std::vector<std::string>{"chromium"};
        }));
        EXPECT_FALSE(pinEnabled());

        AdapterConnection chrome(server.path(), "chrome");
        ASSERT_TRUE(server.waitUntil(
            [] { return qvncore::BrowserAdapterServer::isBrowserConnected("chrome"); }));
        EXPECT_TRUE(pinEnabled());
        EXPECT_EQ(
            background().getButtonStyle(PanInfo::getPanInfo(slot(1)), TrackingAreas::pinButton),
            ButtonStyle::normal);
    }
    ASSERT_TRUE(server.waitUntil(
        [] { return qvncore::BrowserAdapterServer::connectedBrowsers().empty(); }));
    EXPECT_FALSE(pinEnabled());
    EXPECT_EQ(background().getButtonStyle(PanInfo::getPanInfo(slot(1)), TrackingAreas::pinButton),
              ButtonStyle::disconnected);
}

// ---- Tray entries

TEST_F(PanelButtonsTest, ATrayClickUnhidesRestoresAndRaisesItsWindow) {
    makeArrangement({kLeft});
    windowInPanel(slot(1), 5500, "com.example.main");
    const uint32_t hidden = windowInPanel(slot(1), 5501, "com.example.hidden");
    const uint32_t minimized = windowInPanel(slot(1), 5502, "com.example.minimized");
    draw();
    desktop().hideApplication(5501);
    desktop().setMinimized(minimized, true);

    EXPECT_FALSE(clickAndSettle(trayEntry(slot(1), 1)));
    EXPECT_FALSE(platform::RunningApplication::withProcessIdentifier(5501)->isHidden());
    EXPECT_EQ(frontWindow(), hidden);

    EXPECT_FALSE(clickAndSettle(trayEntry(slot(1), 2)));
    EXPECT_FALSE(desktop().window(minimized)->minimized);
    EXPECT_EQ(frontWindow(), minimized);
    EXPECT_EQ(PanInfo::getTray(slot(1)).size(), 3u) << "the tray itself is not changed";
}

TEST_F(PanelButtonsTest, ATrayEntryWhoseWindowVanishedAsksForARedrawAndRaisesNothing) {
    makeArrangement({kLeft});
    const uint32_t main = windowInPanel(slot(1), 5600, "com.example.main");
    const uint32_t closing = windowInPanel(slot(1), 5601, "com.example.closing");
    draw();
    const CGPoint entry = trayEntry(slot(1), 1);
    desktop().closeWindow(closing);
    WinInfo::eraseContainerEntry(closing);
    desktop().bringToFront(main);
    const int redraws = background().count("requestPanelRedraw");

    EXPECT_FALSE(clickAndSettle(entry));
    EXPECT_TRUE(log().contains("[Tray] Window " + platform::formatWindowNumber(closing) +
                               " no longer exists"));
    EXPECT_EQ(background().count("requestPanelRedraw"), redraws + 1);
    EXPECT_EQ(frontWindow(), main);
}

TEST_F(PanelButtonsTest, ATrayClickRaisesTheWindowThatWasUnderThePointer) {
    makeArrangement({kLeft});
    const uint32_t main = windowInPanel(slot(1), 5700, "com.example.main");
    const uint32_t second = windowInPanel(slot(1), 5701, "com.example.second");
    const uint32_t third = windowInPanel(slot(1), 5702, "com.example.third");
    draw();
    desktop().bringToFront(main);
    EXPECT_FALSE(click(trayEntry(slot(1), 1)));
    // Before the click's action runs, the second window leaves the panel and the tray is drawn
    // again: index 1 now shows the third window.
    PanInfo::delWindowID(slot(1), second);
    draw();
    ASSERT_EQ(background().getTrayWindowID(slot(1), 1), third);

    runUntilIdle();
    EXPECT_EQ(frontWindow(), second);
}

// A tray click changes no panel, only the window the panel shows in front: the session that the
// core auto-saves follows it at once, so a quit or a crash right after the click brings that
// window back in front, not the one that was there before.
TEST_F(PanelButtonsTest, TheWindowATrayClickBroughtInFrontIsTheAutoSavedSessionsFront) {
    // As after the start-up preload: the model has loaded the workspace's (empty) arrangement.
    WorkspacesTabViewModel::shared();
    makeArrangement({kLeft});
    const uint32_t main = windowInPanel(slot(1), 5750, "com.example.main");
    const uint32_t second = windowInPanel(slot(1), 5751, "com.example.second");
    draw();
    platform::NotificationCenter::workspaceCenter().post(
        qvnshared::notifications::panelChangedNotification);
    runUntilIdle();
    const auto sessionFront = [] {
        const auto arrangement = qvncore::WorkspaceManager::currentWorkspace().arrangement;
        return arrangement.empty() || arrangement[0].windows().empty()
                   ? 0u
                   : arrangement[0].windows().front().number;
    };
    ASSERT_EQ(sessionFront(), second);

    for (const uint32_t pressed : {main, second}) {
        const size_t index = pressed == main ? 0 : 1;
        ASSERT_EQ(background().getTrayWindowID(slot(1), static_cast<int>(index)), pressed);
        EXPECT_FALSE(clickAndSettle(trayEntry(slot(1), index)));
        ASSERT_EQ(frontWindow(), pressed);
        EXPECT_EQ(sessionFront(), pressed);
        EXPECT_EQ(qvncore::WorkspaceManager::currentWorkspace().arrangement.at(0).windows().size(),
                  2u)
            << "the other window stays in the tray";
    }
}

TEST_F(PanelButtonsTest, AnIndexTheTrayNoLongerHasAsksForARedraw) {
    makeArrangement({kLeft});
    windowInPanel(slot(1), 5800, "com.example.main");
    windowInPanel(slot(1), 5801, "com.example.second");
    draw();
    // The entry rectangles outlive the drawn list (a window of this program replaced the
    // layer's window in between).
    background().trayItemWindowIDs.clear();
    const int redraws = background().count("requestPanelRedraw");
    EXPECT_FALSE(clickAndSettle(trayEntry(slot(1), 1)));
    EXPECT_TRUE(log().contains("[Tray] No window at index 1 for panel " + std::to_string(slot(1))));
    EXPECT_EQ(background().count("requestPanelRedraw"), redraws + 1);
}

// ---- Save

class PanelSaveTest : public PanelButtonsTest {
protected:
    void SetUp() override {
        PanelButtonsTest::SetUp();
        qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                               qvncore::FeatureFlag::State::enabled);
        // Made first: the model takes the core's current workspace's panels when it is made.
        WorkspacesTabViewModel::shared();
        quorvane::testing::ScriptedFirstSaveConfirmation::install();
        makeArrangement({kLeft});
        input().movePointer(saveButton());
        advance(0.05);
        draw();
    }

    static void confirmFirstSave() {
        qvncore::Settings::settings().write<bool>("IsFirstSaveCompleted", true);
    }
    static quorvane::testing::ScriptedFirstSaveConfirmation& confirmation() {
        return quorvane::testing::ScriptedFirstSaveConfirmation::install();
    }
    static CGPoint saveButton() { return middleOf(slot(1), TrackingAreas::saveButton); }
    std::shared_ptr<platform::NSImageView> saveIcon() {
        return std::dynamic_pointer_cast<platform::NSImageView>(
            background().contentView().subviewWithIdentifier(
                ViewTag::makeIdentifier(static_cast<int64_t>(slot(1)),
                                        ViewTag::ViewType::buttonIcon, TrackingAreas::saveButton)));
    }
};

TEST_F(PanelSaveTest, ASavePlaysFlashesThenSaves) {
    confirmFirstSave();
    WorkspacesTabViewModel::shared().setNameTextField("From the panel");
    const auto icon = saveIcon();
    ASSERT_TRUE(icon);
    const auto restingTint = icon->contentTintColor();

    // What has happened when the save is done: the button's sound, played with the press, and
    // no second one for the save itself.
    int soundsWhenSaved = -1;
    QObject::connect(&WorkspacesTabViewModel::shared(), &WorkspacesTabViewModel::menuNeedsRebuild,
                     [&] {
                         if (soundsWhenSaved < 0) {
                             soundsWhenSaved = soundsPlayed(44);
                         }
                     });
    EXPECT_FALSE(click(saveButton()));
    // The flash starts with the press's action and is green at its peak.
    advance(0.13);
    EXPECT_EQ(soundsWhenSaved, 1) << "the button's sound, before the save";
    EXPECT_EQ(soundsPlayed(44), 1) << "one press, one sound";
    EXPECT_NE(icon->contentTintColor(), restingTint);
    EXPECT_NEAR(icon->alphaValue(), 0.85, 0.01);
    advance(0.5);
    runUntilIdle();
    EXPECT_EQ(icon->contentTintColor(), restingTint);
    EXPECT_DOUBLE_EQ(icon->alphaValue(), 1.0);
    ASSERT_EQ(WorkspacesTabViewModel::shared().workspaces().size(), 1u);
    EXPECT_EQ(WorkspacesTabViewModel::shared().workspaces()[0].name, "From the panel");
    EXPECT_FALSE(buttons().isSaveInFlight());
}

TEST_F(PanelSaveTest, ADeclinedFirstSaveDoesNothingAndTheNextPressAsksAgain) {
    EXPECT_FALSE(clickAndSettle(saveButton()));
    ASSERT_TRUE(confirmation().isWaiting());
    EXPECT_TRUE(buttons().isSaveInFlight());
    confirmation().answer(false);
    advance(1.0);
    EXPECT_EQ(soundsPlayed(44), 0);
    EXPECT_TRUE(WorkspacesTabViewModel::shared().workspaces().empty());
    EXPECT_EQ(saveIcon()->alphaValue(), 1.0) << "no flash";
    EXPECT_FALSE(buttons().isSaveInFlight());

    clickAndSettle(saveButton());
    EXPECT_TRUE(confirmation().isWaiting());
    confirmation().answer(true);
    advance(1.0);
    EXPECT_EQ(WorkspacesTabViewModel::shared().workspaces().size(), 1u);
}

TEST_F(PanelSaveTest, TwoQuickPressesStartOneSave) {
    confirmFirstSave();
    QSignalSpy rebuilds(&WorkspacesTabViewModel::shared(),
                        &WorkspacesTabViewModel::menuNeedsRebuild);
    clickAndSettle(saveButton());
    advance(1.0);
    const qsizetype oneSave = rebuilds.count();
    ASSERT_GT(oneSave, 0);
    const int soundsOfOneSave = soundsPlayed(44);

    rebuilds.clear();
    qvncore::AudioPlayer::clearPlayedSounds();
    log().clear();
    click(saveButton());
    click(saveButton());
    advance(1.0);
    EXPECT_EQ(rebuilds.count(), oneSave);
    EXPECT_EQ(soundsPlayed(44), soundsOfOneSave);
    EXPECT_TRUE(log().contains(
        "[PanelButton] A save from the panel is still running; the press is ignored"));

    // Once it has finished, the button saves again.
    rebuilds.clear();
    clickAndSettle(saveButton());
    advance(1.0);
    EXPECT_EQ(rebuilds.count(), oneSave);
}

TEST_F(PanelSaveTest, ScreenshotsOfHoveredAndPressedButtonsAndTheDimStrip) {
    confirmFirstSave();
    windowInPanel(slot(1), 5900, "com.example.editor");
    windowInPanel(slot(1), 5901, "com.example.notes");
    background().BackgroundWindow::rebuildBackgroundLayer(
        BackgroundWindow::BackgroundLayerMode::dim, true);
    draw();
    const auto shot = [this](const std::string& name) {
        background().BackgroundWindow::redrawPanelLayer(true);
        const QImage image = background().snapshot();
        QDir().mkpath(QUORVANE_SCREENSHOT_DIR);
        EXPECT_TRUE(image.save(
            QString::fromStdString(std::string(QUORVANE_SCREENSHOT_DIR) + "/" + name + ".png")));
        return image;
    };

    // Hovered: the highlight behind the save icon.
    input().movePointer(saveButton());
    advance(0.05);
    shot("panel-buttons-save-hovered");
    const auto highlight = background().contentView().subviewWithIdentifier(
        ViewTag::makeIdentifier(static_cast<int64_t>(slot(1)), ViewTag::ViewType::buttonHighlight,
                                TrackingAreas::saveButton));
    ASSERT_TRUE(highlight);
    EXPECT_FALSE(highlight->isHidden());

    // Pressed: the icon at the peak of its flash.
    click(saveButton());
    advance(0.13);
    const QImage pressed = shot("panel-buttons-save-pressed");
    // Layers are laid out bottom-left based; the image is top-left based.
    const CGRect icon = saveIcon()->frame().yFlipped(900);
    bool green = false;
    for (int y = static_cast<int>(icon.minY()); y < icon.maxY() && !green; ++y) {
        for (int x = static_cast<int>(icon.minX()); x < icon.maxX() && !green; ++x) {
            const QColor c = pressed.pixelColor(x, y);
            green = c.green() > 120 && c.green() > c.red() + 40 && c.green() > c.blue() + 40;
        }
    }
    EXPECT_TRUE(green) << "the save icon shows green while it flashes";
    advance(1.0);

    // The dim strip dragged to 70 %.
    DimmerSliderHandler::shared();
    const CGRect strip =
        PanInfo::getPanInfo(slot(1)).getTrackingArea(TrackingAreas::dimmerSlider).yFlipped(900);
    input().pressLeft(CGPoint(strip.midX(), strip.maxY() - 1));
    input().dragLeft(CGPoint(strip.midX(), strip.minY() + 0.3 * strip.height()));
    input().releaseLeft(CGPoint(strip.midX(), strip.minY() + 0.3 * strip.height()));
    runUntilIdle();
    EXPECT_EQ(BackgroundLayerController::shared().dimStepper.currentStep(), 70);
    background().BackgroundWindow::rebuildBackgroundLayer(
        BackgroundWindow::BackgroundLayerMode::dim, true);
    runUntilIdle();
    shot("panel-buttons-dim-strip");
    ASSERT_TRUE(background().dimSlider);
    EXPECT_EQ(background().dimSlider->doubleValue(), -70);
}

} // namespace
} // namespace quorvane::mouse
