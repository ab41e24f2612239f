#include "app/QuorvaneAppDelegate.h"

#include "ExplorerTabs/ExplorerViewModel.h"
#include "Managers/DesktopVisibilityManager.h"
#include "Managers/ExplorerPresenter.h"
#include "Managers/HotkeyManager.h"
#include "Managers/MenuBarManager.h"
#include "Managers/PermissionManager.h"
#include "Managers/SettingsManager.h"
#include "NativeDesktopLayer/DesktopControl/FullScreenKeyboard.h"
#include "QvnShared/QvnNotifications.h"
#include "Updates/SoftwareUpdaterController.h"
#include "Updates/UpdaterWindowLevelManager.h"
#include "Utilities/BundleInfo.h"
#include "Utilities/CrashHandler.h"
#include "Utilities/SystemErrorDialog.h"
#include "Windows/PermissionsDialogWindow.h"
#include "Windows/StartupDialogWindow.h"
#include "Windows/StartupSession.h"
#include "app/StartupNeighbours.h"
#include "app/WorkspaceModelWiring.h"
#include "platform/DetachedTask.h"
#include "platform/Dispatch.h"
#include "platform/DispatchAwaitables.h"
#include "platform/SharedInstances.h"
#include "platform/UserNotificationCenter.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Core.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/Logger.h"
#include "qvncore/Settings.h"
#include "qvncore/SystemSound.h"
#include "qvncore/WorkspaceManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

using Phase = QuorvaneAppDelegate::StartupPhase;

namespace {

const char* const kBrowserAdapterDialogShownKey = "hasShownBrowserAdapterDialog";

// "1", or "true" in any case.
bool isOn(std::string value) {
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value == "1" || value == "true";
}

std::string startupSetting(qvncore::ApplicationSettingKey key) {
    return SettingsManager::shared()
        .getSetting(qvncore::CategoryType::personalization, qvncore::SettingsGroupType::startup,
                    key)
        .value();
}

QCoro::Task<void> firstWindowScan() {
    try {
        auto scanning = StartupNeighbours::current().scanForAppsAndWindows();
        co_await scanning;
        // The windows found went into the panels meanwhile: the start ends on the desktop, where
        // a full-screen window that kept the keyboard through it would stand in front of them.
        if (qvncore::FeatureFlags::isEnabled(qvncore::Feature::desktopPanels)) {
            FullScreenKeyboard::handToThePanels();
        }
    } catch (const std::exception& error) {
        qvncore::Logger::critical(std::string("Failed to scan for apps and windows: ") +
                                  error.what());
    }
}

} // namespace

// A one-shot resumption: a step awaits it, a dialog's action fires it. Firing before the await
// lets the await pass at once; firing twice does nothing.
struct QuorvaneAppDelegate::Resume {
    std::coroutine_handle<> waiting;
    bool fired = false;

    void fire() {
        if (fired) {
            return;
        }
        fired = true;
        if (auto handle = std::exchange(waiting, {})) {
            platform::dispatch::MainQueue::async([handle] { handle.resume(); });
        }
    }

    struct Awaiter {
        std::shared_ptr<Resume> resume;
        bool await_ready() const noexcept { return resume->fired; }
        void await_suspend(std::coroutine_handle<> handle) { resume->waiting = handle; }
        void await_resume() const noexcept {}
    };
};

std::optional<Phase> QuorvaneAppDelegate::nextPhase(Phase phase) {
    switch (phase) {
    case Phase::initial:
        return Phase::showingCrashDialog;
    case Phase::showingCrashDialog:
        return Phase::checkingPermissions;
    case Phase::checkingPermissions:
    case Phase::awaitingPermissions:
        return Phase::checkingBrowserExtensions;
    case Phase::checkingBrowserExtensions:
        return Phase::playingStartupMovie;
    case Phase::playingStartupMovie:
        return Phase::showingStartupDialog;
    case Phase::showingStartupDialog:
        return Phase::initialized;
    case Phase::initialized:
        return std::nullopt;
    }
    return std::nullopt;
}

QuorvaneAppDelegate& QuorvaneAppDelegate::shared() {
    return platform::SharedInstances::get<QuorvaneAppDelegate>();
}

QuorvaneAppDelegate::QuorvaneAppDelegate()
    : updaterController_(std::make_shared<NoSoftwareUpdater>()) {
    updaterController_->startUpdater();
    UpdaterWindowLevelManager::shared();
    auto& center = platform::NotificationCenter::defaultCenter();
    const std::weak_ptr<int> alive = lifetime_;
    observers_.emplace_back(
        center, center.addObserver(
                    qvnshared::notifications::allPermissionsGranted, platform::Delivery::mainQueue,
                    [this, alive](const platform::Notification&) {
                        platform::dispatch::MainQueue::async([this, alive] {
                            if (!alive.expired() && currentPhase_ == Phase::awaitingPermissions) {
                                platform::startDetached(advanceFlow(), "start-up");
                            }
                        });
                    }));
    for (const char* name : {playerItemDidPlayToEndTime, playerItemFailedToPlayToEndTime}) {
        observers_.emplace_back(
            center,
            center.addObserver(name, platform::Delivery::mainQueue,
                               [this, alive](const platform::Notification& n) {
                                   if (n.userInfo.value("name").toString() != kStartupMovieName) {
                                       return;
                                   }
                                   platform::dispatch::MainQueue::async([this, alive] {
                                       if (!alive.expired()) {
                                           completeStartupMovie();
                                       }
                                   });
                               }));
    }
    // A cancelled movie ends no player item; its cancel ends the wait as well.
    auto& desktopBus = platform::NotificationCenter::workspaceCenter();
    observers_.emplace_back(
        desktopBus, desktopBus.addObserver(qvnshared::notifications::cancelVideoNotification,
                                           platform::Delivery::mainQueue,
                                           [this, alive](const platform::Notification&) {
                                               if (!alive.expired()) {
                                                   completeStartupMovie();
                                               }
                                           }));
    QObject::connect(&PermissionManager::shared(), &PermissionManager::accessibilityGrantedChanged,
                     [this, alive](bool granted) {
                         if (!granted || alive.expired()) {
                             return;
                         }
                         accessibilityReturned();
                     });
}

void QuorvaneAppDelegate::accessibilityReturned() {
    // The tap is installed by the preload only; one granted later is installed then.
    if (qvncore::FeatureFlags::isEnabled(qvncore::Feature::desktopPanels)) {
        StartupNeighbours::current().installMouseEventTap();
    }
    // No window notification arrives while the permission is away. The windows that came and
    // went meanwhile are caught up with by a scan; a close is taken in without one, so nothing
    // else would. Before start-up is complete, its own first scan does it.
    if (currentPhase_ == Phase::initialized) {
        platform::startDetached(firstWindowScan(), "window scan after accessibility returned");
    }
}

QuorvaneAppDelegate::~QuorvaneAppDelegate() {
    lifetime_.reset();
}

void QuorvaneAppDelegate::applicationDidFinishLaunching() {
    if (qEnvironmentVariableIsSet("XCTestConfigurationFilePath")) {
        return;
    }
    std::string channel = BundleInfo::releaseChannel(BundleInfo::mainBundle());
    std::transform(channel.begin(), channel.end(), channel.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (channel == "rc") {
        updaterController_->resetLastCheckTime();
    }
    const std::weak_ptr<int> alive = lifetime_;
    platform::UserNotificationCenter::current().setResponseHandler(
        [this, alive](const std::string& identifier) {
            if (!alive.expired()) {
                userNotificationCenterDidReceive(identifier, {});
            }
        });
    updaterController_->checkForUpdatesInBackground();
    platform::startDetached(advanceFlow(), "start-up");
}

bool QuorvaneAppDelegate::applicationShouldHandleReopen() {
    if (currentPhase_ == Phase::initialized && !ExplorerPresenter::shared().isVisible()) {
        ExplorerPresenter::shared().toggleVisibility(std::nullopt);
    }
    return true;
}

void QuorvaneAppDelegate::userNotificationCenterDidReceive(
    const std::string& requestIdentifier, const std::function<void()>& completionHandler) {
    const std::weak_ptr<int> alive = lifetime_;
    platform::dispatch::MainQueue::async([alive, messageId = requestIdentifier] {
        if (alive.expired()) {
            return;
        }
        ExplorerViewModel::shared().setSelectedTab(SidebarItem::notifications());
        ExplorerPresenter::shared().show();
        platform::NotificationCenter::defaultCenter().post(
            qvnshared::notifications::openNotificationMessage, {},
            QVariantMap{{"messageId", QString::fromStdString(messageId)}});
    });
    if (completionHandler) {
        completionHandler();
    }
}

QCoro::Task<void> QuorvaneAppDelegate::advanceFlow() {
    const std::weak_ptr<int> alive = lifetime_;
    while (true) {
        const auto next = nextPhase(currentPhase_);
        if (!next) {
            co_return;
        }
        // Stored before the step can suspend: a late resume finds the phase already moved on.
        currentPhase_ = *next;
        switch (*next) {
        case Phase::initial:
        case Phase::awaitingPermissions:
            co_return;
        case Phase::showingCrashDialog:
            co_await runCrashStep();
            break;
        case Phase::checkingPermissions:
            preloadSharedResources();
            if (!runPermissionCheck()) {
                co_return;
            }
            break;
        case Phase::checkingBrowserExtensions:
            co_await presentBrowserExtensionDialog();
            break;
        case Phase::playingStartupMovie:
            co_await playStartupMovie();
            break;
        case Phase::showingStartupDialog:
            co_await presentStartupDialog();
            break;
        case Phase::initialized:
            runFinalWiring();
            co_return;
        }
        if (alive.expired()) {
            co_return;
        }
    }
}

QCoro::Task<void> QuorvaneAppDelegate::systemErrorsAnswered() {
    // A report made before this step (the store's, at start) reaches the dialog in a turn of
    // the main queue that is already queued: that turn comes first.
    auto hop = platform::dispatch::resumeOnMainQueue();
    co_await hop;
    SystemErrorDialog* dialog = SystemErrorDialog::installed();
    if (dialog == nullptr) {
        co_return;
    }
    auto resume = std::make_shared<Resume>();
    dialog->whenAnswered([resume] { resume->fire(); });
    // Named: GCC 12 destroys a temporary awaiter in a co_await twice.
    Resume::Awaiter awaiter{resume};
    co_await awaiter;
}

QCoro::Task<void> QuorvaneAppDelegate::runCrashStep() {
    if (!hadPreviousCrash_) {
        co_return;
    }
    auto resume = std::make_shared<Resume>();
    CrashHandler::showCrashDialogIfNeeded([resume] { resume->fire(); });
    // Named: GCC 12 destroys a temporary awaiter in a co_await twice.
    Resume::Awaiter awaiter{resume};
    co_await awaiter;
}

void QuorvaneAppDelegate::preloadSharedResources() {
    const bool panels = qvncore::FeatureFlags::isEnabled(qvncore::Feature::desktopPanels);
    for (const auto& step : StartupNeighbours::current().preloadSteps()) {
        if (step.desktopPanelsOnly && !panels) {
            continue;
        }
        if (step.create) {
            step.create();
        } else {
            qvncore::Logger::info("[Startup] preload: " + step.name + " is not built yet");
        }
    }
    qvncore::Logger::info("[Startup] preload: done");
}

bool QuorvaneAppDelegate::runPermissionCheck() {
    auto& permissions = PermissionManager::shared();
    const bool accessibility = permissions.accessibilityGranted();
    const bool screenRecording = permissions.screenRecordingGranted();
    if (accessibility && screenRecording) {
        return true;
    }
    currentPhase_ = Phase::awaitingPermissions;
    auto& dialog = PermissionsDialogWindow::shared();
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::dialogNotice));
    dialog.show();
    return false;
}

QCoro::Task<void> QuorvaneAppDelegate::presentBrowserExtensionDialog() {
    if (qvncore::Settings::settings().read<bool>(kBrowserAdapterDialogShownKey, false)) {
        co_return;
    }
    auto& neighbours = StartupNeighbours::current();
    if (neighbours.installedBrowsersWithoutExtension().empty()) {
        co_return;
    }
    auto answered = systemErrorsAnswered();
    co_await answered;
    auto resume = std::make_shared<Resume>();
    neighbours.showBrowserExtensionDialog([resume] {
        qvncore::Settings::settings().write<bool>(kBrowserAdapterDialogShownKey, true);
        resume->fire();
    });
    // Named: GCC 12 destroys a temporary awaiter in a co_await twice.
    Resume::Awaiter awaiter{resume};
    co_await awaiter;
}

QCoro::Task<void> QuorvaneAppDelegate::playStartupMovie() {
    const bool settingOn =
        isOn(startupSetting(qvncore::ApplicationSettingKey::playStartupAnimation));
    if ((!settingOn && !qvncore::Core::firstRun()) ||
        !StartupNeighbours::current().canPlayStartupMovie()) {
        co_return;
    }
    auto resume = std::make_shared<Resume>();
    movieCompletion_ = resume;
    // A movie that never starts (no player, no movie) or hangs ends no player item: the limit
    // ends the wait instead, and stops the movie so its overlay does not stay over the desktop.
    const std::weak_ptr<Resume> guard = resume;
    platform::dispatch::MainQueue::asyncAfter(kStartupMovieTimeLimit, [guard] {
        if (auto waiting = guard.lock(); waiting && !waiting->fired) {
            qvncore::Logger::warn("[Startup] the start-up movie did not end within its time "
                                  "limit; going on");
            waiting->fire();
            platform::NotificationCenter::workspaceCenter().post(
                qvnshared::notifications::cancelVideoNotification);
        }
    });
    platform::NotificationCenter::workspaceCenter().post(
        qvnshared::notifications::playVideoNotification, {},
        QVariantMap{{"name", QString(kStartupMovieName)}});
    // Named: GCC 12 destroys a temporary awaiter in a co_await twice.
    Resume::Awaiter awaiter{resume};
    co_await awaiter;
}

void QuorvaneAppDelegate::completeStartupMovie() {
    if (auto resume = std::exchange(movieCompletion_, nullptr)) {
        resume->fire();
    }
}

QCoro::Task<void> QuorvaneAppDelegate::presentStartupDialog() {
    const bool showScreen = isOn(startupSetting(qvncore::ApplicationSettingKey::showStartupScreen));
    StartupSession& session = StartupSession::current();
    const auto autoSaved = session.autoSavedWorkspace();
    const std::string lastOpenedId = session.lastOpenedWorkspaceId();
    if (showScreen) {
        auto answered = systemErrorsAnswered();
        co_await answered;
        auto resume = std::make_shared<Resume>();
        auto& dialog = StartupDialogWindow::shared();
        dialog.onDismiss = [resume] {
            // The desktop is the person's the moment the choice leaves the screen. The request
            // of the last phase registers the hotkeys some turns of the main loop later, after
            // the chosen panels are built: a hotkey pressed meanwhile reached the window with the
            // keyboard instead.
            HotkeyManager::shared().registerAll();
            resume->fire();
        };
        qvncore::AudioPlayer::playExplorerSound(
            qvncore::toInt(qvncore::SystemSound::startupDialogShown));
        dialog.show();
        // Named: GCC 12 destroys a temporary awaiter in a co_await twice.
        Resume::Awaiter awaiter{resume};
        co_await awaiter;
    } else if (autoSaved) {
        session.pickUpWhereYouLeftOff();
    } else if (!lastOpenedId.empty()) {
        auto opening = session.open(lastOpenedId);
        co_await opening;
    } else {
        auto starting = session.newSession();
        co_await starting;
        if (qvncore::FeatureFlags::isEnabled(qvncore::Feature::desktopPanels)) {
            platform::NotificationCenter::workspaceCenter().post(
                qvnshared::notifications::panelArrangementNotification, {},
                QVariantMap{{"panels", 2}});
        }
    }
}

void QuorvaneAppDelegate::runFinalWiring() {
    platform::NotificationCenter::defaultCenter().post(qvnshared::notifications::registerHotkeys);
    if (qvncore::FeatureFlags::isEnabled(qvncore::Feature::desktopPanels)) {
        platform::NotificationCenter::workspaceCenter().post(
            qvnshared::notifications::dimModeOnNotification);
    }
    const auto& voice = SettingsManager::shared().getGroup(
        qvncore::CategoryType::previewFeatures, qvncore::SettingsGroupType::voiceCommands);
    if (voice.togglable() && !voice.toggledOn()) {
        qvncore::Logger::info("[VoiceCommander] Skipped - voice commands are disabled");
    } else {
        StartupNeighbours::current().subscribeVoiceCommands();
    }
    auto& menuBar = MenuBarManager::shared();
    WorkspaceModelWiring::connect();
    menuBar.setUpdaterController(updaterController_);
    if (menuBar.hasStatusItem()) {
        menuBar.updateMenu();
    } else {
        menuBar.show();
    }
    // Not awaited: start-up is complete without it.
    platform::startDetached(firstWindowScan(), "first window scan");
    qvncore::Logger::info(kStartupCompleteLogLine);
    platform::dispatch::MainQueue::asyncAfter(
        kReleaseFreedMemoryDelay, [] { StartupNeighbours::current().releaseFreedMemory(); });
}

void QuorvaneAppDelegate::applicationShouldTerminate() {
    if (std::exchange(terminated_, true)) {
        return;
    }
    // Applications hidden to show the desktop must not stay hidden after the program is gone.
    if (platform::SharedInstances::exists<DesktopVisibilityManager>()) {
        DesktopVisibilityManager::shared().restoreBeforeQuit();
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->hide();
    }
    // The desktop layer's window is no widget: without this its dimming would stay on screen
    // while the windows move back.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        window->hide();
    }
    // Before the windows go back: the picture shows the desktop as the user left it.
    qvncore::WorkspaceManager::pictureSessionAtQuit();
    platform::NotificationCenter::workspaceCenter().post(
        qvnshared::notifications::restoreOriginalNotification);
    CrashHandler::markCleanShutdown();
    qvncore::Core::deinit();
}
