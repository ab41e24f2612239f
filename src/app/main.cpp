#include "Components/DesignSystem/AppIcon.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Managers/SystemErrorManager.h"
#include "Utilities/AppSupport.h"
#include "Utilities/ApplicationIdentity.h"
#include "Utilities/CrashHandler.h"
#include "Windows/ScreenPresenters.h"
#include "app/AppVersion.h"
#include "app/EarlyExitGuard.h"
#include "app/QtRuntimeFolder.h"
#include "app/QuorvaneApp.h"
#include "app/QuorvaneAppDelegate.h"
#include "app/SessionEndHandler.h"
#include "app/SingleInstance.h"
#include "app/UnixSignalWatcher.h"
#include "platform/Dispatch.h"
#include "platform/NSApplication.h"
#include "platform/SessionReach.h"
#include "platform/SharedInstances.h"
#include "platform/ThreadsLeftRunning.h"
#include "platform/x11/X11Backends.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11Session.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Core.h"
#include "qvncore/Logger.h"
#include "qvncore/QtSoundOutput.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {
// How long a quit waits for work still running on the global queue.
constexpr double kBackgroundWorkWait = 0.5;
} // namespace

int main(int argc, char** argv) {
    bool simulatedDesktop = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Quorvane %s\n", quorvane::versionString().c_str());
            return 0;
        }
        if (std::strcmp(argv[i], "--simulated-desktop") == 0) {
            simulatedDesktop = true;
        }
    }
    if (simulatedDesktop) {
        keepFilesOfTheSimulatedDesktop();
        // Its wallpapers, desktop-icon switch and browsers belong to the simulated desktop.
        platform::keepOffThePersonsSession();
    } else {
        // Before anything else starts (and before the crash marker is written): without a
        // display there is nothing to manage, which is no crash.
        if (const auto reason = platform::x11::x11UnavailableReason()) {
            std::fprintf(stderr, "%s\n", reason->c_str());
            return 1;
        }
        // The program's own windows must live on the X server whose windows it arranges, also
        // in a Wayland session that offers X11 beside it.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    // Every window of the program is drawn by the processor. With OpenGL at hand, Qt Multimedia
    // converts each frame of the start-up movie through an OpenGL context instead, which loads
    // the system's GL driver (with a software renderer, some 60 MB that stay resident for the
    // rest of the run) for a few seconds of movie.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
        setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    }

    // Qt's start looks for the runtime folder; it is given one of the user's alone.
    auto runtimeForQt = std::make_optional<QtRuntimeFolder>();
    QApplication app(argc, argv);
    runtimeForQt.reset();
    QApplication::setApplicationName("Quorvane");
    QApplication::setApplicationVersion(quorvane::kShortVersion);
    QApplication::setWindowIcon(DesignSystem::AppIcon::icon());
    QApplication::setQuitOnLastWindowClosed(false);

    // SIGHUP (the session ending) quits like SIGTERM: the windows go back, the marker goes.
    UnixSignalWatcher signalWatcher({SIGINT, SIGTERM, SIGHUP});
    QObject::connect(&signalWatcher, &UnixSignalWatcher::unixSignal, &app, [](int number) {
        qvncore::Logger::info("Quorvane: received signal " + std::to_string(number) + ", quitting");
        platform::NSApplication::terminate();
    });
    SessionEndHandler::install(app);

    // Decided before anything touches the crash marker, the core library or the desktop: a
    // second launch only asks the running one to show itself. The lock is in the runtime
    // folder, so the decision holds also when the data folder cannot be made.
    const std::string supportDirectory = getAppSupportDirectory();
    auto instance = std::make_unique<SingleInstance>(supportDirectory);
    if (!instance->acquire()) {
        std::printf("Quorvane is already running; it was asked to show itself\n");
        return 0;
    }

    // On X11 the global hotkeys are key grabs on the display and the left-button tap a pointer
    // grab; the desktop layer's window learns about the compositing manager and the window
    // manager's hints from the X server. On the simulated desktop only the last applies, where
    // Qt itself runs on X11.
    using platform::x11::X11Backends;
    std::string error;
    std::unique_ptr<X11Backends> x11 = X11Backends::open(
        simulatedDesktop ? unsigned(X11Backends::kCompositing) : X11Backends::kAll, &error);
    if (!x11) {
        std::fprintf(stderr, "Quorvane needs an X11 session: %s\n", error.c_str());
        return 1;
    }
    if (x11->desktop()) {
        x11->desktop()->setConnectionLostHandler([] {
            EarlyExitGuard::reportConnectionLost();
            QApplication::exit(1);
        });
    }

    // The marker check comes before the core starts, so a crash during its start-up is caught.
    const bool previousRunCrashed = CrashHandler::install();
    qvncore::Core::init(quorvane::versionString(), supportDirectory,
                        supportDirectory.empty() ? std::string()
                                                 : QApplication::applicationDirPath().toStdString(),
                        0);
    // A database another program held (or a full disk refused) at start comes back once it can
    // be written: the workspace list and the menu follow it.
    qvncore::Core::onStorageRestored([] {
        if (platform::SharedInstances::exists<WorkspacesTabViewModel>()) {
            WorkspacesTabViewModel::shared().syncWorkspaceData(false, true);
        }
    });
    // Installed before the start-up preload, which makes the tap.
    x11->makeCurrent();
    qvncore::Logger::info("Quorvane " + quorvane::versionString() + " started");
    qvncore::AudioPlayer::setOutput(std::make_shared<qvncore::QtSoundOutput>());
    qvncore::Logger::info(x11->desktop() ? "Quorvane: using the X11 desktop"
                                         : "Quorvane: using the simulated desktop");
    CrashHandler::logStartupFindings();
    for (const auto part : {X11Backends::kHotKeys, X11Backends::kInput}) {
        if (!x11->missingReason(part).empty()) {
            qvncore::Logger::warn("Quorvane: " + x11->missingReason(part));
        }
    }
    QuorvaneApp::installWorkspaceCommands();
    QuorvaneAppDelegate::shared();
    instance->setActivationHandler(
        [] { QuorvaneAppDelegate::shared().applicationShouldHandleReopen(); });

    // The dialogs and alerts that the services ask for through interfaces of their own.
    ScreenPresenters::install();
    // Queued before the start-up flow, which reads the crash flag in its first step.
    platform::dispatch::MainQueue::async([previousRunCrashed] {
        QuorvaneAppDelegate::shared().setHadPreviousCrash(previousRunCrashed);
        SystemErrorManager::shared().subscribeToSystemErrors();
    });
    platform::dispatch::MainQueue::async(
        [] { QuorvaneAppDelegate::shared().applicationDidFinishLaunching(); });

    EarlyExitGuard::install();
    const int status = QApplication::exec();

    qvncore::Logger::info("Quorvane: shutting down");
    QuorvaneAppDelegate::shared().applicationShouldTerminate();
    // What the program keeps is written by now: the core has shut down. A scan may still look
    // windows up on the global queue, and the instances it uses stay until it is done. Work that
    // takes longer (a desktop tool that does not answer, a large picture being made) is not
    // waited for: a quit ends at once, so the process ends without destroying what that work
    // may still use.
    if (!platform::dispatch::GlobalQueue::waitUntilIdle(kBackgroundWorkWait)) {
        qvncore::Logger::error("Quorvane: background work did not finish before shutdown; "
                               "ending without waiting for it");
        // The next launch must find the instance free.
        instance.reset();
        std::fflush(nullptr);
        ::_exit(status);
    }
    platform::SharedInstances::resetAll();
    qvncore::AudioPlayer::setOutput(nullptr);
    if (platform::ThreadsLeftRunning::any()) {
        // A quit early in a start, while the movie or the sounds were still being set up: the
        // libraries that thread is in may not be torn down under it.
        qvncore::Logger::info("Quorvane: ending without waiting for the media set-up still "
                              "under way");
        instance.reset();
        qvncore::Logger::close();
        std::fflush(nullptr);
        ::_exit(status);
    }
    x11.reset();
    EarlyExitGuard::disarm(status);
    return status;
}
