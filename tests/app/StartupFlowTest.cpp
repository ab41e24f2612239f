/*
 * Drives the application delegate through start-up and checks the phase it reaches, the calls it
 * makes and their order, and the notifications it posts. The fixture swaps start-up's neighbours
 * and session for recording doubles and turns the optional stops off, so a test switches on just
 * the step it looks at. Each launch runs until start-up is done or waits for something; the test
 * then supplies the answer, as a closed dialog, a posted notification or advanced time, and drains
 * the queued work again before it checks. The doubles are registered with shared state, so a test
 * that resets the shared instances registers them again before its next launch.
 */
#include "app/QuorvaneAppDelegate.h"

#include "ExplorerTabs/ExplorerViewModel.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Managers/MenuBarManager.h"
#include "Managers/PermissionManager.h"
#include "Managers/SettingsManager.h"
#include "Managers/SystemErrorManager.h"
#include "QvnShared/QvnNotifications.h"
#include "Utilities/CrashHandler.h"
#include "Windows/PermissionsDialog.h"
#include "Windows/PermissionsDialogWindow.h"
#include "Windows/ScreenPresenters.h"
#include "Windows/StartupDialogWindow.h"
#include "Windows/StartupSession.h"
#include "Windows/SystemErrorDialogWindow.h"
#include "app/StartupNeighbours.h"
#include "platform/DetachedTask.h"
#include "platform/NSApplication.h"
#include "platform/SharedInstances.h"
#include "platform/sim/SimulatedDesktop.h"
#include "qvncore/Core.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/Settings.h"
#include "qvncore/WorkspaceManager.h"
#include "support/BusRecorder.h"
#include "support/FullDisk.h"
#include "support/QuorvaneTest.h"
#include "support/RecordingExplorer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

using Phase = QuorvaneAppDelegate::StartupPhase;
using platform::sim::SimulatedDesktop;
using quorvane::testing::BusRecorder;

// Every neighbour of start-up, observable: what was created, asked and shown, in order.
class RecordingNeighbours : public StartupNeighbours {
public:
    // One list for all kinds of call, so their order relative to each other is kept. Tests clear
    // it in the middle of a flow to see just what a later step adds.
    std::vector<std::string> events;
    std::vector<std::string> browsersWithoutAdapter;
    // The continuation start-up handed over with the adapter dialog. Start-up stays in the browser
    // step until a test calls it, which stands for the user's answer.
    std::function<void()> pendingAdapterDialog;
    bool scanFails = false;
    int releases = 0;

    // Wraps the real step list instead of replacing it, so the names and the order under test are
    // the program's own. Each wrapper notes its step and then runs the original creator: the step
    // "Tooltips" leaves "create Tooltips" in the events.
    std::vector<PreloadStep> preloadSteps() override {
        auto steps = StartupNeighbours::preloadSteps();
        for (auto& step : steps) {
            // The original creator is copied into the capture before the assignment replaces it.
            // Captured by reference, the wrapper would find itself in step.create and call itself.
            step.create = [this, name = step.name, create = step.create] {
                events.push_back("create " + name);
                // A step may have no creator. It is still recorded, but there is nothing to call.
                if (create) {
                    create();
                }
            };
        }
        return steps;
    }
    std::vector<std::string> installedBrowsersWithoutExtension() override {
        events.push_back("browsers");
        return browsersWithoutAdapter;
    }
    void showBrowserExtensionDialog(std::function<void()> onDismiss) override {
        events.push_back("adapter dialog");
        pendingAdapterDialog = std::move(onDismiss);
    }
    void subscribeVoiceCommands() override { events.push_back("voice"); }
    // With the answer fixed, whether the movie step waits depends on the setting a test writes and
    // not on the machine.
    bool canPlayStartupMovie() override { return true; }
    void installMouseEventTap() override { events.push_back("tap"); }
    void releaseFreedMemory() override { ++releases; }
    // The attempt is recorded before the failure is raised, so a failed scan still counts as a
    // scan. The exception is kept in the task and reaches whoever awaits it.
    QCoro::Task<void> scanForAppsAndWindows() override {
        events.push_back("scan");
        if (scanFails) {
            throw std::runtime_error("no screen");
        }
        // This makes the function a coroutine although it awaits nothing. Without it the exception
        // would leave the call itself instead of travelling through the task.
        co_return;
    }
    // Compares whole entries, not prefixes: a created step has to be asked for as "create " plus
    // its name.
    bool saw(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
};

// Stands in for the stored sessions: the queries answer from the fields, and the ways to begin a
// session are noted in calls, so a test can see which one start-up chose.
class RecordingSession : public WorkspaceStartupSession {
public:
    bool hasAutoSaved = false;
    std::string lastOpened;
    std::vector<std::string> calls;
    // Whether a value is there is what matters here, not its content: an engaged optional around
    // an empty array means that a session was saved, nullopt that none was.
    std::optional<QByteArray> autoSavedWorkspace() override {
        return hasAutoSaved ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    }
    // Asked for when there is no auto-saved session. With "w7" the tests expect "open w7"; with
    // the field left at its default they expect "newSession".
    std::string lastOpenedWorkspaceId() override { return lastOpened; }
    QByteArray grabDesktop() override { return {}; }
    void pickUpWhereYouLeftOff() override { calls.push_back("pickUp"); }
    QCoro::Task<void> open(std::string id) override {
        calls.push_back("open " + id);
        co_return;
    }
    QCoro::Task<void> newSession() override {
        calls.push_back("newSession");
        co_return;
    }
};

class StartupFlowTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        // A later run: the core has stored state, so the movie is not forced.
        restartCore();
        // The empty handler keeps a terminate request from doing anything further in the test
        // process.
        platform::NSApplication::setTerminateHandler([] {});
        // The doubles are registered before any launch, and the fixture keeps a reference of its
        // own, so a test can read and change them while start-up uses them.
        neighbours = std::make_shared<RecordingNeighbours>();
        StartupNeighbours::setCurrent(neighbours);
        session = std::make_shared<RecordingSession>();
        StartupSession::setCurrent(session);
        desktopBus.emplace();
        uiBus.emplace(platform::NotificationCenter::defaultCenter(), "");
        // With the movie and the start-up choice off and the adapter dialog marked as shown, a
        // plain launch has no stop on its way and ends in the initialized phase.
        setStartupSetting(qvncore::ApplicationSettingKey::playStartupAnimation, "0");
        setStartupSetting(qvncore::ApplicationSettingKey::showStartupScreen, "0");
        qvncore::Settings::settings().write<bool>("hasShownBrowserAdapterDialog", true);
    }
    // Writes the value as text, because the way start-up reads that text is under test too: "1"
    // and "TRUE" both have to count as on.
    static void setStartupSetting(qvncore::ApplicationSettingKey key, const std::string& value) {
        SettingsManager::shared()
            .getSetting(qvncore::CategoryType::personalization, qvncore::SettingsGroupType::startup,
                        key)
            .setValue<std::string>(value);
    }
    static void setPanels(bool enabled) {
        qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                               enabled ? qvncore::FeatureFlag::State::enabled
                                                       : qvncore::FeatureFlag::State::disabled);
    }
    static QuorvaneAppDelegate& delegate() { return QuorvaneAppDelegate::shared(); }
    // The delegate's call only begins the flow; the rest runs as queued work. After draining it,
    // the phase is either the last one or one that waits for an answer or for time to pass.
    void launch() {
        delegate().applicationDidFinishLaunching();
        runUntilIdle();
    }
    // Hands the close event straight to the window, as a click on its close button would lead to.
    // Unlike QWidget::close(), sending the event does not hide the window, so a window that
    // disappears was hidden by its own handling.
    static void closeByHand(QWidget* window) {
        QCloseEvent event;
        QCoreApplication::sendEvent(window, &event);
    }
    // Picks the preload steps out of the mixed event list and keeps their order. The prefix
    // "create " is 7 characters long, so "create Tooltips" becomes "Tooltips", while entries such
    // as "scan" are dropped.
    std::vector<std::string> createdInOrder() const {
        std::vector<std::string> created;
        for (const auto& event : neighbours->events) {
            if (event.starts_with("create ")) {
                created.push_back(event.substr(7));
            }
        }
        return created;
    }

    std::shared_ptr<RecordingNeighbours> neighbours;
    std::shared_ptr<RecordingSession> session;
    // The recorders are optional so that they can be built in SetUp, and built again after a
    // reset. A new recorder also starts with no posts, so its counts cover one launch.
    std::optional<BusRecorder> desktopBus;
    std::optional<BusRecorder> uiBus;
};

// What start-up used and freed (the movie, the dialogs) goes back to the system once the
// desktop has settled, and only once.
TEST_F(StartupFlowTest, FreedMemoryIsGivenBackOnceStartUpHasSettled) {
    setPanels(true);
    session->hasAutoSaved = true;
    launch();
    ASSERT_EQ(delegate().currentPhase(), Phase::initialized);
    // Being initialized is not enough: no time has passed since the launch, so the delay has not
    // run out.
    EXPECT_EQ(neighbours->releases, 0);
    advance(QuorvaneAppDelegate::kReleaseFreedMemoryDelay);
    EXPECT_EQ(neighbours->releases, 1);
    // Ten more delays would show ten more releases if the timer repeated.
    advance(QuorvaneAppDelegate::kReleaseFreedMemoryDelay * 10);
    EXPECT_EQ(neighbours->releases, 1);
}

// The permission wait is a side branch: no phase in the table leads to awaitingPermissions, which
// is entered when the check fails. It rejoins the main line at checkingBrowserExtensions, where a
// passed check goes directly. The last phase has no successor.
TEST_F(StartupFlowTest, PhasesFollowTheirFixedTable) {
    const std::vector<std::pair<Phase, std::optional<Phase>>> table = {
        {Phase::initial, Phase::showingCrashDialog},
        {Phase::showingCrashDialog, Phase::checkingPermissions},
        {Phase::checkingPermissions, Phase::checkingBrowserExtensions},
        {Phase::awaitingPermissions, Phase::checkingBrowserExtensions},
        {Phase::checkingBrowserExtensions, Phase::playingStartupMovie},
        {Phase::playingStartupMovie, Phase::showingStartupDialog},
        {Phase::showingStartupDialog, Phase::initialized},
        {Phase::initialized, std::nullopt},
    };
    for (const auto& [phase, next] : table) {
        EXPECT_EQ(QuorvaneAppDelegate::nextPhase(phase), next);
    }
}

TEST_F(StartupFlowTest, AQuietLaunchReachesInitializedWithoutAWindowAndWiresEverything) {
    setPanels(true);
    session->hasAutoSaved = true;
    EXPECT_EQ(delegate().currentPhase(), Phase::initial);
    launch();
    EXPECT_EQ(delegate().currentPhase(), Phase::initialized);
    EXPECT_EQ(session->calls, (std::vector<std::string>{"pickUp"}));
    // The whole list is compared, so a step that is added, missing or moved fails here. The
    // entries ahead of BlurWindowController depend on the desktop panels being on; with them off
    // the list begins at BlurWindowController.
    EXPECT_EQ(createdInOrder(), (std::vector<std::string>{"ShareableContent",
                                                          "Accessibility",
                                                          "BackgroundLayerController",
                                                          "MouseEventTapManager",
                                                          "PanelResizeMonitor",
                                                          "PanelButtonHandler",
                                                          "DimmerSliderHandler",
                                                          "DetachedWindowManager",
                                                          "DimmingFocusManager",
                                                          "WindowSuckManager",
                                                          "BlurWindowController",
                                                          "ForegroundLayerController",
                                                          "ExplorerWindow",
                                                          "HotkeyManager",
                                                          "BrowserDetection",
                                                          "BrowserExtensionDialogWindow",
                                                          "SystemErrorDialogWindow",
                                                          "WorkspacesTabViewModel",
                                                          "NotificationsViewModel",
                                                          "DesktopVisibilityManager",
                                                          "Tooltips",
                                                          "DesktopIconsManager",
                                                          "VoiceCommander"}));
    EXPECT_FALSE(PermissionsDialogWindow::shared().isVisible());
    EXPECT_FALSE(SystemErrorDialogWindow::shared().isVisible());

    // The final wiring.
    EXPECT_EQ(uiBus->count(qvnshared::notifications::registerHotkeys), 1);
    EXPECT_EQ(desktopBus->count(qvnshared::notifications::dimModeOnNotification), 1);
    EXPECT_FALSE(neighbours->saw("voice")) << "the voice group is off by default";
    EXPECT_TRUE(log().contains("[VoiceCommander] Skipped - voice commands are disabled"));
    const MenuBarMenu menu = MenuBarManager::shared().buildMenu();
    EXPECT_TRUE(std::any_of(menu.begin(), menu.end(), [](const MenuBarEntry& entry) {
        return entry.action == MenuBarAction::showAbout && entry.enabled;
    })) << "About is reachable from the tray menu";
    EXPECT_TRUE(neighbours->saw("scan"));
    EXPECT_FALSE(neighbours->saw("browsers")) << "the adapter dialog was shown before";

    // A later call changes nothing.
    const auto events = neighbours->events;
    delegate().applicationDidFinishLaunching();
    runUntilIdle();
    EXPECT_EQ(neighbours->events, events);
}

TEST_F(StartupFlowTest, ThePreloadLogsEachNeighbourThatIsNotBuiltYet) {
    setPanels(true);
    // Goes back to the default neighbours. The recording ones wrap each step in a creator, so no
    // step would look unbuilt.
    StartupNeighbours::setCurrent(nullptr);
    delegate().preloadSharedResources();
    for (const auto& step : StartupNeighbours::current().preloadSteps()) {
        // Checked in both directions: a step without a creator has to be logged, and a step with
        // one must not be.
        EXPECT_EQ(log().contains("[Startup] preload: " + step.name + " is not built yet"),
                  !step.create)
            << step.name;
    }
}

TEST_F(StartupFlowTest, WithTheDesktopPanelsOffNoWindowControlIsMadeNoDimModeYetTheScanRuns) {
    setPanels(false);
    auto& voice = SettingsManager::shared().getGroup(qvncore::CategoryType::previewFeatures,
                                                     qvncore::SettingsGroupType::voiceCommands);
    // The voice group is off by default, so one toggle turns it on.
    voice.toggle();
    // A failing scan is part of this case to show that it ends in the log and does not keep
    // start-up from finishing.
    neighbours->scanFails = true;
    launch();
    EXPECT_EQ(delegate().currentPhase(), Phase::initialized);
    EXPECT_EQ(createdInOrder().front(), "BlurWindowController");
    EXPECT_EQ(desktopBus->count(qvnshared::notifications::dimModeOnNotification), 0);
    // Neither a saved session nor a last workspace is set on the double, so start-up falls through
    // to a new session. With the panels off, that new session arranges no panels.
    EXPECT_EQ(session->calls, (std::vector<std::string>{"newSession"}));
    EXPECT_EQ(desktopBus->count(qvnshared::notifications::panelArrangementNotification), 0);
    EXPECT_TRUE(neighbours->saw("voice"));
    EXPECT_TRUE(log().contains("Failed to scan for apps and windows: no screen"));
}

TEST_F(StartupFlowTest, WithoutASavedSessionTheLastWorkspaceOpensOrANewSessionStarts) {
    setPanels(true);
    session->lastOpened = "w7";
    launch();
    EXPECT_EQ(session->calls, (std::vector<std::string>{"open w7"}));

    // A delegate that has launched ignores a second launch, so the second half needs fresh shared
    // instances. The reset also drops the registered doubles, which is why they are set again
    // before launching.
    platform::SharedInstances::resetAll();
    StartupNeighbours::setCurrent(neighbours);
    // The new double has no last workspace and no calls from the first launch, so the next check
    // sees the second launch alone.
    session = std::make_shared<RecordingSession>();
    StartupSession::setCurrent(session);
    desktopBus.emplace();
    setPanels(true);
    launch();
    EXPECT_EQ(session->calls, (std::vector<std::string>{"newSession"}));
    // Counted first, because the loop below would pass without checking anything if no such post
    // existed.
    ASSERT_EQ(desktopBus->count(qvnshared::notifications::panelArrangementNotification), 1);
    for (const auto& post : desktopBus->posts) {
        if (post.name == qvnshared::notifications::panelArrangementNotification) {
            EXPECT_EQ(post.userInfo.value("panels").toInt(), 2);
        }
    }
}

TEST_F(StartupFlowTest, ACrashBeforeShowsTheCrashDialogAndClosingItContinues) {
    delegate().setHadPreviousCrash(true);
    // The marker of the crashed run, as the launch found it.
    QFile marker(QString::fromStdString(applicationSupportPath()) + "/crash.marker");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    // Reports whether a marker from an earlier run was found, so the file has to exist before this
    // call. In the termination test there is none, and the same call returns false and leaves a
    // marker of its own.
    ASSERT_TRUE(CrashHandler::install());
    launch();
    EXPECT_EQ(delegate().currentPhase(), Phase::showingCrashDialog);
    EXPECT_TRUE(SystemErrorDialogWindow::shared().isVisible());
    EXPECT_EQ(SystemErrorDialogWindow::shared().errorTitle(), "Application Crash");
    EXPECT_FALSE(neighbours->saw("create BlurWindowController")) << "the preload waits";

    closeByHand(SystemErrorDialogWindow::shared().window());
    runUntilIdle();
    EXPECT_EQ(delegate().currentPhase(), Phase::initialized);
}

// The store's error at start comes before start-up's own dialogs, one at a time: the adapter
// dialog and the start-up choice each wait until the error was continued, whether it was
// reported before launching (as a store that cannot be written is) or on the way.
TEST_F(StartupFlowTest, StartUpDialogsWaitForTheSystemErrorToBeAnswered) {
    // The fixture connects neither the screens nor the error manager, so this test does it before
    // the first report; that way the report has a path to the dialog.
    ScreenPresenters::install();
    SystemErrorManager::shared().subscribeToSystemErrors();
    auto& errorDialog = SystemErrorDialogWindow::shared();
    qvncore::Settings::settings().write<bool>("hasShownBrowserAdapterDialog", false);
    neighbours->browsersWithoutAdapter = {"chrome"};
    setStartupSetting(qvncore::ApplicationSettingKey::showStartupScreen, "1");
    qvncore::Core::reportSystemError("The database cannot be written", /*isFatal*/ false);

    launch();
    EXPECT_TRUE(errorDialog.isVisible());
    EXPECT_FALSE(neighbours->saw("adapter dialog")) << "beside the error";
    // The phase has already moved to the browser step; only its dialog is held back until the
    // error is closed.
    EXPECT_EQ(delegate().currentPhase(), Phase::checkingBrowserExtensions);
    closeByHand(errorDialog.window());
    runUntilIdle();
    EXPECT_TRUE(neighbours->saw("adapter dialog"));

    // Another report as the adapter dialog is answered (its setting refused): the start-up
    // choice waits for it.
    ASSERT_TRUE(neighbours->pendingAdapterDialog);
    // The answer and the new report follow each other with no queued work run between them. When
    // the flow goes on to the start-up choice, the error is therefore already there and has to be
    // respected.
    neighbours->pendingAdapterDialog();
    qvncore::Core::reportSystemError("The database cannot be written", /*isFatal*/ false);
    runUntilIdle();
    EXPECT_TRUE(errorDialog.isVisible());
    EXPECT_FALSE(StartupDialogWindow::shared().isVisible()) << "beside the error";
    closeByHand(errorDialog.window());
    runUntilIdle();
    EXPECT_TRUE(StartupDialogWindow::shared().isVisible());
    EXPECT_EQ(delegate().currentPhase(), Phase::showingStartupDialog);
}

TEST_F(StartupFlowTest, ASystemErrorWhileTheCrashDialogIsOpenWaitsAndStartUpGoesOn) {
    delegate().setHadPreviousCrash(true);
    QFile marker(QString::fromStdString(applicationSupportPath()) + "/crash.marker");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    ASSERT_TRUE(CrashHandler::install());
    SystemErrorManager::shared().subscribeToSystemErrors();
    launch();
    ASSERT_EQ(delegate().currentPhase(), Phase::showingCrashDialog);

    qvncore::Core::reportSystemError("The database is busy", /*isFatal*/ false);
    runUntilIdle();
    auto& dialog = SystemErrorDialogWindow::shared();
    EXPECT_EQ(dialog.errorTitle(), "Application Crash") << "the crash report stays in front";
    // Counts the reports behind the one on screen: 1 while the crash report is shown, and 0 once
    // the second report has taken its place.
    EXPECT_EQ(dialog.waitingReports(), 1U);

    closeByHand(dialog.window());
    runUntilIdle();
    // The crash step waits for the crash report alone, not for the queue behind it. The fixture
    // has turned off the later dialogs, which would wait for the second report, so the flow runs
    // to its end while that report is still open.
    EXPECT_EQ(delegate().currentPhase(), Phase::initialized);
    EXPECT_TRUE(dialog.isVisible()) << "the waiting report comes next";
    EXPECT_EQ(dialog.errorTitle(), "Database Connection Error");
    EXPECT_EQ(dialog.waitingReports(), 0U);
}

TEST_F(StartupFlowTest, MissingPermissionsWaitForTheDialogAndStrayGrantsAreIgnored) {
    setPanels(true);
    SimulatedDesktop::shared().setAccessibilityTrusted(false);
    SimulatedDesktop::shared().setScreenRecordingAllowed(false);
    // Posted before the check has failed: ignored.
    platform::NotificationCenter::defaultCenter().post(
        qvnshared::notifications::allPermissionsGranted);
    launch();
    EXPECT_EQ(delegate().currentPhase(), Phase::awaitingPermissions);
    EXPECT_TRUE(neighbours->saw("create MouseEventTapManager")) << "the preload came first";
    EXPECT_TRUE(PermissionsDialogWindow::shared().isVisible());

    // Cleared so that the "tap" looked for below can only come from the grant.
    neighbours->events.clear();
    SimulatedDesktop::shared().setAccessibilityTrusted(true);
    // Granting changes the simulated system only; the program notices at its next poll, so time
    // has to move by one interval.
    advance(PermissionManager::kPollInterval);
    EXPECT_TRUE(neighbours->saw("tap")) << "the tap is installed once Accessibility is granted";
    SimulatedDesktop::shared().setScreenRecordingAllowed(true);
    advance(PermissionManager::kPollInterval);
    // Both permissions are there, but the dialog stays for its completion delay before it reports
    // them, and the phase does not change until then.
    EXPECT_EQ(delegate().currentPhase(), Phase::awaitingPermissions);
    advance(PermissionsDialog::kCompletionDelay);
    runUntilIdle();
    EXPECT_EQ(delegate().currentPhase(), Phase::initialized);
    EXPECT_FALSE(PermissionsDialogWindow::shared().isVisible());

    // A second grant finds the flow moved on.
    const auto events = neighbours->events;
    platform::NotificationCenter::defaultCenter().post(
        qvnshared::notifications::allPermissionsGranted);
    runUntilIdle();
    EXPECT_EQ(neighbours->events, events);
}

// While the Accessibility permission is away no window notification arrives: once it comes
// back, one scan catches up with the windows that came and went meanwhile.
TEST_F(StartupFlowTest, AccessibilityThatComesBackAfterStartUpIsFollowedByOneScan) {
    setPanels(true);
    launch();
    ASSERT_EQ(delegate().currentPhase(), Phase::initialized);
    runUntilIdle();
    // Start-up made a scan of its own, which would otherwise be counted below.
    neighbours->events.clear();

    SimulatedDesktop::shared().setAccessibilityTrusted(false);
    // Reads the permission state at once, so the test need not wait for a poll.
    PermissionManager::shared().refresh();
    runUntilIdle();
    EXPECT_FALSE(neighbours->saw("scan")) << "nothing to catch up with yet";
    SimulatedDesktop::shared().setAccessibilityTrusted(true);
    PermissionManager::shared().refresh();
    // The second refresh finds nothing changed. It is the return from missing to granted that asks
    // for a scan, not each look at a granted permission, so the count stays at 1.
    PermissionManager::shared().refresh();
    runUntilIdle();
    EXPECT_EQ(std::count(neighbours->events.begin(), neighbours->events.end(), "scan"), 1);
    EXPECT_TRUE(neighbours->saw("tap"));

    // A scan that fails is logged; the program goes on.
    neighbours->scanFails = true;
    // The permission has to go away again first, since without that change its return would start
    // no scan.
    SimulatedDesktop::shared().setAccessibilityTrusted(false);
    PermissionManager::shared().refresh();
    SimulatedDesktop::shared().setAccessibilityTrusted(true);
    PermissionManager::shared().refresh();
    runUntilIdle();
    EXPECT_TRUE(log().contains("Failed to scan for apps and windows: no screen"));
}

TEST_F(StartupFlowTest, TheAdapterDialogIsShownOnceAndOnlyForBrowsersWithoutAdapter) {
    qvncore::Settings::settings().write<bool>("hasShownBrowserAdapterDialog", false);
    // No browser lacks the adapter here, so the step passes without a dialog and the setting keeps
    // its false value. The second launch below offers "firefox" and has to stop.
    launch();
    EXPECT_EQ(delegate().currentPhase(), Phase::initialized);
    EXPECT_FALSE(qvncore::Settings::settings().read<bool>("hasShownBrowserAdapterDialog", false))
        << "nothing to offer: asked again next time";

    platform::SharedInstances::resetAll();
    StartupNeighbours::setCurrent(neighbours);
    StartupSession::setCurrent(session);
    neighbours->browsersWithoutAdapter = {"firefox"};
    launch();
    EXPECT_EQ(delegate().currentPhase(), Phase::checkingBrowserExtensions);
    ASSERT_TRUE(neighbours->pendingAdapterDialog);
    // The user's answer: it lets start-up continue, and afterwards the setting reads true.
    neighbours->pendingAdapterDialog();
    runUntilIdle();
    EXPECT_EQ(delegate().currentPhase(), Phase::initialized);
    EXPECT_TRUE(qvncore::Settings::settings().read<bool>("hasShownBrowserAdapterDialog", false));
}

TEST_F(StartupFlowTest, TheAnsweredAdapterDialogStaysAnsweredWhileTheStoreCannotBeOpened) {
    // Set up as shown in an earlier run; this run starts on a full disk.
    runUntilIdle();
    qvncore::Core::deinit();
    {
        // The full disk lasts for this block alone, so it affects the opening of the store; the
        // launch comes after it.
        quorvane::testing::FullDisk full;
        if (!full.active()) {
            GTEST_SKIP() << "the disk could not be made to refuse writes";
        }
        qvncore::Core::init("1.0.0 (1)", applicationSupportPath(), "", 0);
    }
    ASSERT_FALSE(qvncore::WorkspaceManager::isStored()) << "the store waits to be opened";
    neighbours->browsersWithoutAdapter = {"firefox"};
    launch();
    EXPECT_FALSE(neighbours->saw("adapter dialog"));
    // Says only where start-up must not be held. The phase it does reach is left open, as the
    // unopened store may bring up something of its own.
    EXPECT_NE(delegate().currentPhase(), Phase::checkingBrowserExtensions);
}

namespace {
// The payload that tells whose movie ended. The start-up step compares the name and ignores an end
// that carries another name or none.
QVariantMap movieInfo(const char* name) {
    return QVariantMap{{"name", QString(name)}};
}
} // namespace

TEST_F(StartupFlowTest, TheMovieStepEndsOnEveryWayTheMovieCanEnd) {
    struct Case {
        const char* name;
        std::function<void()> end;
        // Seconds of simulated time until the step should end: 0 where a notification ends it, the
        // time limit where nothing does.
        double waited;
    };
    const Case cases[] = {
        {"ended",
         [] {
             platform::NotificationCenter::defaultCenter().post(
                 QuorvaneAppDelegate::playerItemDidPlayToEndTime, {}, movieInfo("LongOpening"));
         },
         0},
        {"failed or missing",
         [] {
             platform::NotificationCenter::defaultCenter().post(
                 QuorvaneAppDelegate::playerItemFailedToPlayToEndTime, {},
                 movieInfo("LongOpening"));
         },
         0},

        {"cancelled",
         [] {
             // Cancelling goes through the workspace centre and carries no movie name, unlike the
             // two player notifications, which use the default centre.
             platform::NotificationCenter::workspaceCenter().post(
                 qvnshared::notifications::cancelVideoNotification);
         },
         0},
        {"never started", [] {}, QuorvaneAppDelegate::kStartupMovieTimeLimit},
    };
    for (const Case& c : cases) {
        platform::SharedInstances::resetAll();
        StartupNeighbours::setCurrent(neighbours);
        StartupSession::setCurrent(session);
        desktopBus.emplace();
        setStartupSetting(qvncore::ApplicationSettingKey::playStartupAnimation, "TRUE");
        launch();
        EXPECT_EQ(delegate().currentPhase(), Phase::playingStartupMovie) << c.name;
        // Asserted, not just expected, because the next line takes the last post, and there has to
        // be one.
        ASSERT_EQ(desktopBus->count(qvnshared::notifications::playVideoNotification), 1);
        EXPECT_EQ(desktopBus->posts.back().userInfo.value("name").toString(), "LongOpening");
        // Stops half a second short of the limit to show that the step does not end early; the 0.5
        // after c.end() then reaches it. For a wait of 0 the difference is -0.5, so both advances
        // are 0 and the notification alone has to end the step.
        advance(c.waited - 0.5 > 0 ? c.waited - 0.5 : 0);
        EXPECT_EQ(delegate().currentPhase(), Phase::playingStartupMovie) << c.name;
        c.end();
        advance(c.waited > 0 ? 0.5 : 0);
        runUntilIdle();
        EXPECT_EQ(delegate().currentPhase(), Phase::initialized) << c.name;
        if (c.waited > 0) {
            // The limit also stops the movie, so its overlay does not stay up.
            EXPECT_EQ(desktopBus->count(qvnshared::notifications::cancelVideoNotification), 1);
        }
    }
}

TEST_F(StartupFlowTest, AnotherMovieEndingDoesNotEndTheStartupMovieStep) {
    setStartupSetting(qvncore::ApplicationSettingKey::playStartupAnimation, "TRUE");
    launch();
    ASSERT_EQ(delegate().currentPhase(), Phase::playingStartupMovie);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(QuorvaneAppDelegate::playerItemDidPlayToEndTime, {}, movieInfo("Other"));
    // A failure without a name is not taken for the start-up movie either.
    center.post(QuorvaneAppDelegate::playerItemFailedToPlayToEndTime);
    runUntilIdle();
    EXPECT_EQ(delegate().currentPhase(), Phase::playingStartupMovie);
    center.post(QuorvaneAppDelegate::playerItemDidPlayToEndTime, {}, movieInfo("LongOpening"));
    runUntilIdle();
    EXPECT_EQ(delegate().currentPhase(), Phase::initialized);
}

// On means "1" or "true" in any case, and everything else listed is off: "True" stops at the
// start-up dialog, while "yes" runs through to initialized.
TEST_F(StartupFlowTest, StartupSettingsReadOneAndTrueInAnyCaseAsOn) {
    const std::pair<const char*, bool> values[] = {{"1", true},    {"true", true}, {"TRUE", true},
                                                   {"True", true}, {"yes", false}, {"0", false},
                                                   {"", false}};
    for (const auto& [value, on] : values) {
        platform::SharedInstances::resetAll();
        StartupNeighbours::setCurrent(neighbours);
        StartupSession::setCurrent(session);
        // Written after the reset and before the launch that reads it, so each value gets a
        // start-up of its own.
        setStartupSetting(qvncore::ApplicationSettingKey::showStartupScreen, value);
        launch();
        EXPECT_EQ(delegate().currentPhase(), on ? Phase::showingStartupDialog : Phase::initialized)
            << value;
    }
}

// The Explorer as the services reach it, observable; a toggle leaves it as it is.
class RecordingExplorer : public quorvane::testing::RecordingExplorer {
public:
    int toggleCount = 0;
    std::vector<SidebarItem> tabs;
    // Every toggle is counted, but a tab is noted only when the caller names one. An empty list
    // next to a count of 1 therefore means that the Explorer was asked to open on its current tab.
    void toggleVisibility(std::optional<SidebarItem> tab) override {
        ++toggleCount;
        if (tab) {
            tabs.push_back(*tab);
        }
    }
};

TEST_F(StartupFlowTest, TheStartupChoiceEndsStartupAndReopenWaitsForIt) {
    setStartupSetting(qvncore::ApplicationSettingKey::showStartupScreen, "1");
    launch();
    // In place of the Explorer the preload built.
    auto explorer = std::make_shared<RecordingExplorer>();
    ExplorerPresenter::shared().connect(explorer);
    EXPECT_EQ(delegate().currentPhase(), Phase::showingStartupDialog);
    EXPECT_TRUE(StartupDialogWindow::shared().isVisible());
    // The reopen request is answered with true in both phases, so the return value does not tell
    // whether anything was shown; the toggle count does.
    EXPECT_TRUE(delegate().applicationShouldHandleReopen());
    EXPECT_EQ(explorer->toggleCount, 0) << "nothing before start-up is done";

    StartupDialogWindow::shared().handleSelection(StartupOption::createNew);
    runUntilIdle();
    EXPECT_EQ(delegate().currentPhase(), Phase::initialized);
    EXPECT_TRUE(delegate().applicationShouldHandleReopen());
    EXPECT_EQ(explorer->toggleCount, 1);
    EXPECT_TRUE(explorer->tabs.empty()) << "the Explorer opens on its current tab";
    // Set by hand, because the recording toggle does not change it. The next reopen then sees an
    // open Explorer and must leave the count at 1.
    explorer->visible = true;
    delegate().applicationShouldHandleReopen();
    EXPECT_EQ(explorer->toggleCount, 1) << "a visible Explorer stays untouched";
}

TEST_F(StartupFlowTest, ANotificationClickShowsTheNotificationsTabAndOpensTheMessage) {
    auto explorer = std::make_shared<RecordingExplorer>();
    ExplorerPresenter::shared().connect(explorer);
    int completions = 0;
    // The handler runs inside this call, so completions is 1 before any queued work has run.
    // Selecting the tab, showing the Explorer and posting the message follow in the task. No
    // launch comes first, so the click does not depend on start-up being done.
    delegate().userNotificationCenterDidReceive("message-7", [&] {
        ++completions;
        EXPECT_EQ(uiBus->count(qvnshared::notifications::openNotificationMessage), 0)
            << "the handler is called before the task runs";
    });
    EXPECT_EQ(completions, 1);
    runUntilIdle();
    EXPECT_EQ(ExplorerViewModel::shared().selectedTab(), SidebarItem::notifications());
    EXPECT_EQ(explorer->shows, 1) << "shown, not toggled";
    EXPECT_EQ(explorer->toggleCount, 0);
    ASSERT_EQ(uiBus->count(qvnshared::notifications::openNotificationMessage), 1);
    EXPECT_EQ(uiBus->posts.back().userInfo.value("messageId").toString(), "message-7");
}

// Lets a plain test read the outcome of a coroutine. The task is taken by value, so it lives in
// the coroutine's frame until it is done, and the caller must keep result alive as long. An empty
// result means not finished yet, which differs from false, a finished operation that failed.
QCoro::Task<void> awaitOperation(QCoro::Task<bool> task, std::optional<bool>* result) {
    *result = co_await std::move(task);
}

TEST_F(StartupFlowTest, TheTrayMenuFollowsTheWorkspaceListAndFailuresReachTheUser) {
    launch();
    ASSERT_EQ(delegate().currentPhase(), Phase::initialized);
    QMenu menu;
    MenuBarManager::shared().attachMenu(menu);
    // Reads the menu anew on each call, so two calls show whether it changed in between. An empty
    // workspace list still has one entry, the placeholder "No Recent Workspaces".
    auto recentTitles = [] {
        std::vector<QString> titles;
        for (const auto& entry : MenuBarManager::shared().menu()) {
            if (entry.title == "Recent Workspaces") {
                for (const auto& recent : entry.submenu) {
                    titles.push_back(recent.title);
                }
            }
        }
        return titles;
    };
    ASSERT_EQ(recentTitles(), (std::vector<QString>{"No Recent Workspaces"}));

    std::optional<bool> saved;
    platform::startDetached(
        awaitOperation(WorkspacesTabViewModel::shared().saveAs(QString("Desk")), &saved), "save");
    runUntilIdle();
    // An empty optional is not equal to true, so this also fails when the save never finished.
    ASSERT_EQ(saved, true);
    EXPECT_EQ(recentTitles(), (std::vector<QString>{"Desk"})) << "without opening the menu";

    std::optional<bool> opened;
    platform::startDetached(awaitOperation(WorkspacesTabViewModel::shared().open("gone"), &opened),
                            "open");
    runUntilIdle();
    ASSERT_EQ(opened, false);
    // The test has no handle on the alert, so it searches the top-level windows. The object name
    // identifies it, and the cast to QMessageBox relies on that name.
    QMessageBox* alert = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "WorkspaceFailureAlert" && widget->isVisible()) {
            alert = static_cast<QMessageBox*>(widget);
        }
    }
    ASSERT_NE(alert, nullptr) << "a failed open is shown, not only logged";
    EXPECT_TRUE(alert->informativeText().contains("gone"));
    // Closed so that it does not stay open after the test.
    alert->close();
}

TEST_F(StartupFlowTest, TerminationRestoresWindowsBeforeTheMarkerGoesAndTheCoreStops) {
    // No run has crashed before, so this returns false, and it leaves the marker whose removal is
    // checked at the end.
    ASSERT_FALSE(CrashHandler::install());
    const QString marker = QString::fromStdString(applicationSupportPath()) + "/crash.marker";
    ASSERT_TRUE(QFile::exists(marker));
    // These start at the values that fail the test, as layerShownAtRestore does below, so an
    // observer that is never called cannot pass unnoticed.
    bool markerAtRestore = false;
    bool coreAtRestore = false;
    auto& bus = platform::NotificationCenter::workspaceCenter();
    // Inline delivery runs the observer while the notification is being posted, in the middle of
    // terminating. Queued delivery would look after the marker and the core were gone. If the
    // program dies during the restore, the marker is still there for the next run to find.
    platform::ScopedObserver restore(
        bus, bus.addObserver(qvnshared::notifications::restoreOriginalNotification,
                             platform::Delivery::inlineOnPostingThread,
                             [&](const platform::Notification&) {
                                 markerAtRestore = QFile::exists(marker);
                                 coreAtRestore = qvncore::Core::isInitialized();
                             }));
    // A window of the program that is no widget, as the desktop layer's is.
    QWindow layerWindow;
    layerWindow.show();
    bool layerShownAtRestore = true;
    platform::ScopedObserver hidden(
        bus, bus.addObserver(qvnshared::notifications::restoreOriginalNotification,
                             platform::Delivery::inlineOnPostingThread,
                             [&](const platform::Notification&) {
                                 layerShownAtRestore = layerWindow.isVisible();
                             }));
    // Runs to its end before returning, so the checks need no queued work. The layer is hidden
    // first, then the restore is posted, and the marker and the core go after that; the order of
    // those last two is not checked.
    delegate().applicationShouldTerminate();
    EXPECT_FALSE(layerShownAtRestore) << "hidden before the windows move back";
    EXPECT_TRUE(markerAtRestore);
    EXPECT_TRUE(coreAtRestore);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_FALSE(qvncore::Core::isInitialized());
}

} // namespace
