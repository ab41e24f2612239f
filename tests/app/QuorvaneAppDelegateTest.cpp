/*
 * Drives the program's start and end on the simulated desktop and checks what is left behind:
 * which shared instances exist, what is registered, where windows stand. The preload cases call
 * preloadSharedResources() directly, with the desktopPanels feature set first where it matters.
 * StartedProgramTest goes through applicationDidFinishLaunching() up to the initialized phase. The
 * termination cases preload, build a desktop and then call applicationShouldTerminate(). State
 * lives in process-wide shared instances, so settings and simulated failures have to be in place
 * before the call that reads them, and runUntilIdle() lets posted notifications and detached tasks
 * take effect before a check.
 */
#include "app/QuorvaneAppDelegate.h"
#include "Managers/AppearanceManager.h"
#include "Managers/DesktopIconsManager.h"
#include "Managers/DesktopVisibilityManager.h"
#include "Managers/Tooltips.h"

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Managers/HotkeyManager.h"
#include "Managers/PermissionManager.h"
#include "Managers/SettingsManager.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/ShareableContent.h"
#include "NativeDesktopLayer/DesktopControl/WindowSuckManager.h"
#include "NativeDesktopLayer/WindowTrackingTest.h"
#include "QvnShared/QvnNotifications.h"
#include "Windows/StartupDialogWindow.h"
#include "Windows/StartupSession.h"
#include "Windows/Window.h"
#include "platform/DetachedTask.h"
#include "platform/NSApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/sim/SimulatedDesktop.h"
#include "platform/sim/SimulatedHotKeys.h"
#include "platform/sim/SimulatedInput.h"
#include "qvncore/Core.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/Screenshot.h"
#include "qvncore/Settings.h"
#include "qvncore/WorkspaceManager.h"

#include <QFile>
#include <QWidget>

namespace quorvane::testing {
namespace {

using platform::SharedInstances;

// Adds six yes-or-no answers as 1 or 0, so 0 means that none of the six was made and 6 that all
// were. Asking does not create an instance, or the expected 0 could never hold. A class added to
// the desktop control needs a term here and a higher total in the enabled case.
int desktopControlInstances() {
    return SharedInstances::exists<ShareableContent>() + SharedInstances::exists<Accessibility>() +
           SharedInstances::exists<BackgroundLayerController>() +
           SharedInstances::exists<PanelResizeMonitor>() +
           SharedInstances::exists<DetachedWindowManager>() +
           SharedInstances::exists<WindowSuckManager>();
}

class PreloadTest : public QuorvaneTest {};

// The two states that must create nothing come first: nothing here drops the instances between
// passes, so those made for the enabled state would still be counted afterwards.
TEST_F(PreloadTest, CreatesTheDesktopControlOnlyWhileTheFeatureIsEnabled) {
    for (auto state :
         {qvncore::FeatureFlag::State::disabled, qvncore::FeatureFlag::State::hidden}) {
        qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels, state);
        QuorvaneAppDelegate::shared().preloadSharedResources();
        EXPECT_EQ(desktopControlInstances(), 0) << qvncore::FeatureFlag::stateToString(state);
        // The Explorer's model is no part of the desktop control, so it has to exist in all three
        // states.
        EXPECT_TRUE(platform::SharedInstances::exists<WorkspacesTabViewModel>());
    }
    qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                           qvncore::FeatureFlag::State::enabled);
    // The same delegate preloads again here, so it has to read the feature at each call: a preload
    // that ran once and then did nothing would leave the count at 0.
    QuorvaneAppDelegate::shared().preloadSharedResources();
    EXPECT_EQ(desktopControlInstances(), 6);
    EXPECT_TRUE(platform::SharedInstances::exists<WorkspacesTabViewModel>());
}

// The feature is disabled because that is the state in which a service wrongly tied to it would be
// missing.
TEST_F(PreloadTest, CreatesTheDesktopServicesWhateverTheFeature) {
    qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                           qvncore::FeatureFlag::State::disabled);
    QuorvaneAppDelegate::shared().preloadSharedResources();
    EXPECT_TRUE(SharedInstances::exists<DesktopVisibilityManager>());
    EXPECT_TRUE(SharedInstances::exists<Tooltips>());
    EXPECT_TRUE(SharedInstances::exists<DesktopIconsManager>());
}

TEST_F(PreloadTest, WindowsRefreshTheIconAppearanceWhenShown) {
    // Answers the icon theme key alone; other keys get no value, as if they were not set.
    class Dark : public AppearanceSettingsSource {
    public:
        std::optional<std::string> stringForKey(const std::string& key) override {
            return key == kIconAppearanceThemeKey ? std::optional<std::string>("ClearDark")
                                                  : std::nullopt;
        }
    };
    // The source is in place before the preload and before the window is shown, so whichever of
    // them reads the theme finds ClearDark.
    AppearanceManager::shared().setSettingsSource(std::make_shared<Dark>());
    QuorvaneAppDelegate::shared().preloadSharedResources();
    Window window(false, false);
    window.setWindow(new QWidget);
    window.show();
    EXPECT_EQ(AppearanceManager::shared().iconStyle(), AppearanceManager::IconStyle::clearDark);
    window.hide();
}

// A notification reaches the observers present when it is posted. Were the manager created after
// the post, the request would be lost and no hotkey registered.
TEST_F(PreloadTest, TheHotkeyManagerExistsInTimeForTheRequestToRegister) {
    qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                           qvncore::FeatureFlag::State::disabled);
    QuorvaneAppDelegate::shared().preloadSharedResources();
    // Has to come before HotkeyManager::shared() is used below, since that access could create the
    // manager and hide a preload that left it out.
    EXPECT_TRUE(SharedInstances::exists<HotkeyManager>());
    // What the final start-up phase posts.
    platform::NotificationCenter::defaultCenter().post(qvnshared::notifications::registerHotkeys);
    runUntilIdle();
    EXPECT_TRUE(HotkeyManager::shared().isRegistered());
    EXPECT_EQ(platform::sim::SimulatedHotKeys::shared().registrations().size(), 6u);
}

// Start-up meets two obstacles, the missing permission and a tap that cannot be created; the
// preload has to get past both and leave the manager without a tap.
TEST_F(PreloadTest, ATapThatCouldNotBeMadeAtStartIsMadeOnceAccessibilityIsGranted) {
    qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                           qvncore::FeatureFlag::State::enabled);
    auto& desktop = platform::sim::SimulatedDesktop::shared();
    desktop.setAccessibilityTrusted(false);
    platform::sim::SimulatedInput::shared().setTapCreationFails(true);
    QuorvaneAppDelegate::shared();
    QuorvaneAppDelegate::shared().preloadSharedResources();
    ASSERT_FALSE(MouseEventTapManager::shared().hasTap());

    // Both obstacles go before refresh(), which makes the permission manager look again. The tap
    // must come from that alone, with no second preload.
    platform::sim::SimulatedInput::shared().setTapCreationFails(false);
    desktop.setAccessibilityTrusted(true);
    PermissionManager::shared().refresh();
    EXPECT_TRUE(MouseEventTapManager::shared().hasTap());
    // Asks the simulated input as well, because a manager holding a tap that is not enabled would
    // pass the check above and still receive no events.
    EXPECT_TRUE(platform::sim::SimulatedInput::shared().hasEnabledTap());
}

// The whole start-up on the simulated desktop, quiet: a later run, no movie, no start-up
// choice, the adapter dialog shown before.
class StartedProgramTest : public WindowTrackingTest {
protected:
    // The order counts: the core is restarted first, then the feature and settings are written to
    // it, and the launch comes last because it reads them.
    void SetUp() override {
        WindowTrackingTest::SetUp();
        restartCore();
        qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                               qvncore::FeatureFlag::State::enabled);
        // These settings are stored as text, so switching them off means writing the string "0",
        // not a false.
        for (auto key : {qvncore::ApplicationSettingKey::playStartupAnimation,
                         qvncore::ApplicationSettingKey::showStartupScreen}) {
            SettingsManager::shared()
                .getSetting(qvncore::CategoryType::personalization,
                            qvncore::SettingsGroupType::startup, key)
                .setValue<std::string>("0");
        }
        qvncore::Settings::settings().write<bool>("hasShownBrowserAdapterDialog", true);
        QuorvaneAppDelegate::shared().applicationDidFinishLaunching();
        runUntilIdle();
        // A start still held up by a movie or a dialog would stand at an earlier phase; stopping
        // here keeps the cases from running on a half-started program.
        ASSERT_EQ(QuorvaneAppDelegate::shared().currentPhase(),
                  QuorvaneAppDelegate::StartupPhase::initialized);
    }
};

// No window notification arrives while the Accessibility permission is away. Once it comes back,
// the windows opened and closed meanwhile are caught up with.
TEST_F(StartedProgramTest, WindowsThatCameAndWentWhileAccessibilityWasAwayAreCaughtUp) {
    launch(6001);
    // One window for each way through the gap: this one stays open, the next is closed during it,
    // and a third is opened during it.
    const uint32_t kept = open(6001, CGRect(100, 100, 400, 300), "Kept");
    const uint32_t closed = open(6001, CGRect(200, 150, 400, 300), "Closed meanwhile");
    ASSERT_TRUE(WinInfo::doesExist(kept));
    ASSERT_TRUE(WinInfo::doesExist(closed));

    desktop().setAccessibilityTrusted(false);
    // Changing the simulated permission is followed by refresh() both times, so that the program
    // takes note of it before the windows change.
    PermissionManager::shared().refresh();
    const uint32_t opened = open(6001, CGRect(300, 200, 400, 300), "Opened meanwhile");
    ASSERT_TRUE(desktop().closeWindow(closed));
    runUntilIdle();
    ASSERT_FALSE(WinInfo::doesExist(opened)) << "not heard of while the permission is away";
    // The record is out of date at this point, with one window too few and one too many. Without
    // that, the checks below would prove nothing about catching up.
    ASSERT_TRUE(WinInfo::doesExist(closed));

    desktop().setAccessibilityTrusted(true);
    PermissionManager::shared().refresh();
    // Catching up has to work in both directions, adding the window that was missed and dropping
    // the one that is gone, without losing the one that stayed.
    runUntilIdle();
    EXPECT_TRUE(WinInfo::doesExist(kept));
    EXPECT_TRUE(WinInfo::doesExist(opened));
    EXPECT_FALSE(WinInfo::doesExist(closed));
}

class TerminationTest : public WindowTrackingTest {};

TEST_F(TerminationTest, PutsPanelWindowsBackThenMarksACleanShutdownAndStopsTheCore) {
    QuorvaneAppDelegate::shared().preloadSharedResources();
    launch(6001, "com.example.editor", "Editor");
    // The panels span x 277 to 709 and 731 to 1163, both y 135 to 675. The window below spans x
    // 800 to 1100 and y 300 to 500, wholly inside the second, which is why it is expected in slot
    // 2.
    makeArrangement({qvnshared::Rect(277, 135, 432, 540), qvnshared::Rect(731, 135, 432, 540)});
    const CGRect original(800, 300, 300, 200);
    const uint32_t window = open(6001, original);
    ASSERT_EQ(PanInfo::getWindowID(slot(2)), window);
    // The panel must have changed the frame, or the comparison after the quit would hold even if
    // nothing was put back.
    ASSERT_NE(liveFrame(window), original);

    const QString marker = QString::fromStdString(applicationSupportPath()) + "/crash.marker";
    // An empty file is enough, as the check after the quit looks at its existence alone.
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QWidget shown;
    shown.show();

    QuorvaneAppDelegate::shared().applicationShouldTerminate();

    EXPECT_EQ(liveFrame(window), original);
    EXPECT_FALSE(shown.isVisible());
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_FALSE(qvncore::Core::isInitialized());
}

// Takes the task by value, so the coroutine owns it until it is done. The result stays empty until
// then, which tells an unfinished operation from one that returned false. The caller's optional
// must outlive the detached run.
QCoro::Task<void> awaitOperation(QCoro::Task<bool> task, std::optional<bool>* result) {
    *result = co_await std::move(task);
}

// The open workspace deleted in the Explorer leaves a fresh, unsaved session with the windows in
// its panels; after the quit, the next start's "Continue Where You Left Off" shows that desktop
// as it was left (not the placeholder, nor the desktop after the windows went back).
TEST_F(TerminationTest, TheNextStartShowsTheSessionLeftAfterTheOpenWorkspaceWasDeleted) {
    QuorvaneAppDelegate::shared().preloadSharedResources();
    launch(6001, "com.example.editor", "Editor");
    auto& model = WorkspacesTabViewModel::shared();
    std::optional<bool> saved;
    platform::startDetached(awaitOperation(model.saveAs(QString("Desk")), &saved), "save");
    runUntilIdle();
    ASSERT_EQ(saved, true);
    const std::string desk = model.currentWorkspaceId();
    std::optional<bool> deleted;
    platform::startDetached(awaitOperation(model.deleteWorkspace(desk), &deleted), "delete");
    runUntilIdle();
    ASSERT_EQ(deleted, true);
    // Another id shows that the deleted workspace is no longer the current one, so what follows
    // belongs to the fresh session.
    ASSERT_NE(qvncore::WorkspaceManager::currentWorkspace().id, desk);
    // The fresh session's two panels take a window in; the desktop layer tells of them.
    makeArrangement({qvnshared::Rect(277, 135, 432, 540), qvnshared::Rect(731, 135, 432, 540)});
    const uint32_t window = open(6001, CGRect(800, 300, 300, 200));
    ASSERT_EQ(PanInfo::getWindowID(slot(2)), window);
    platform::NotificationCenter::workspaceCenter().post(
        qvnshared::notifications::panelChangedNotification);
    runUntilIdle();
    ASSERT_FALSE(qvncore::WorkspaceManager::currentWorkspace().arrangement.empty());
    const CGRect inPanel = liveFrame(window);
    // The reference picture has to be taken before the quit, while the window is still in its
    // panel.
    qvncore::Screenshot asLeft;
    ASSERT_TRUE(asLeft.grab());

    QuorvaneAppDelegate::shared().applicationShouldTerminate();
    ASSERT_NE(liveFrame(window), inPanel) << "back at its own place";
    qvncore::Screenshot afterQuit;
    ASSERT_TRUE(afterQuit.grab());
    // If both pictures were equal, the comparison at the end could not tell which of the two
    // desktops was stored.
    ASSERT_NE(afterQuit.encoded(), asLeft.encoded());

    // Plays a new process: the shared instances are dropped, quitting is made harmless again, the
    // core is restarted and the start-up session reset. All of it precedes the dialog, which must
    // draw on what was stored and not on leftovers in memory.
    platform::SharedInstances::resetAll();
    platform::NSApplication::setTerminateHandler([] {});
    restartCore();
    StartupSession::setCurrent(nullptr);
    auto& dialog = StartupDialogWindow::shared();
    StartupWorkspaceCard* card = dialog.card(StartupOption::autoSaved);
    EXPECT_TRUE(card->isEnabled());
    EXPECT_TRUE(card->hasScreenshot()) << "the placeholder instead of the session's picture";
    ASSERT_TRUE(dialog.viewModel().autoSavedScreenshot);
    // Compared byte for byte with the encoded picture, so a picture of the same desktop taken at
    // another moment or size does not pass by resemblance.
    EXPECT_EQ(*dialog.viewModel().autoSavedScreenshot,
              QByteArray(reinterpret_cast<const char*>(asLeft.encoded().data()),
                         static_cast<qsizetype>(asLeft.encoded().size())));
    EXPECT_FALSE(dialog.card(StartupOption::lastSaved)->isEnabled()) << "the deleted workspace";
}

TEST_F(TerminationTest, BringsBackWhatShowDesktopHid) {
    QuorvaneAppDelegate::shared().preloadSharedResources();
    launch(6001, "com.example.editor", "Editor");
    open(6001, CGRect(100, 100, 300, 200));
    platform::NotificationCenter::defaultCenter().post(
        qvnshared::notifications::toggleDesktopVisibility, {},
        {{qvnshared::notifications::keys::show, true}});
    runUntilIdle();
    // "show" means showing the desktop, so true hides the application. It has to be hidden here
    // for the check after the quit to mean anything.
    ASSERT_TRUE(desktop().isHidden(6001));

    QuorvaneAppDelegate::shared().applicationShouldTerminate();
    EXPECT_FALSE(desktop().isHidden(6001));
}

} // namespace
} // namespace quorvane::testing
