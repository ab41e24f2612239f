#pragma once

// The application delegate: the start-up sequence from the end of launching to normal running,
// the Dock-style reopen, and termination.
//
// Start-up walks fixed phases, never backwards: the crash dialog after a crashed run, the
// preload of the shared instances with the permission check (waiting with the permissions
// dialog while one is missing), the one-time browser-adapter dialog, the start-up movie, the
// start-up choice (a dialog, or the automatic restore), and the final wiring. Steps that wait
// for a dialog suspend and hand it an action that resumes them; nothing blocks the main loop,
// and nothing waits forever (the movie has a time limit as a guard).

#include "platform/AVPlayerItem.h"
#include "platform/NotificationCenter.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class SoftwareUpdaterController;

class QuorvaneAppDelegate {
public:
    enum class StartupPhase {
        initial,
        showingCrashDialog,
        checkingPermissions,
        awaitingPermissions,
        checkingBrowserExtensions,
        playingStartupMovie,
        showingStartupDialog,
        initialized,
    };
    static std::optional<StartupPhase> nextPhase(StartupPhase phase);

    // Posted on the default centre by the movie player when a player item ends or fails; only
    // the outcome of the start-up movie's own request ("name") ends the wait.
    static constexpr const char* playerItemDidPlayToEndTime =
        platform::AVPlayerItemDidPlayToEndTimeNotification;
    static constexpr const char* playerItemFailedToPlayToEndTime =
        platform::AVPlayerItemFailedToPlayToEndTimeNotification;
    static constexpr const char* kStartupMovieName = "LongOpening";
    // Logged when the final wiring has run; outside observers (the start-up benchmark, the
    // end-to-end test) watch for it.
    static constexpr const char* kStartupCompleteLogLine = "[Startup] initialized";
    // The longest the start-up waits for its movie.
    static constexpr double kStartupMovieTimeLimit = 30.0;
    // How long after start-up completes the memory it freed is given back: the first window
    // scan and the first arrangement have run by then.
    static constexpr double kReleaseFreedMemoryDelay = 5.0;

    static QuorvaneAppDelegate& shared();
    // Starts the updater and registers the observers that resume start-up.
    QuorvaneAppDelegate();
    ~QuorvaneAppDelegate();

    StartupPhase currentPhase() const { return currentPhase_; }
    bool hadPreviousCrash() const { return hadPreviousCrash_; }
    void setHadPreviousCrash(bool crashed) { hadPreviousCrash_ = crashed; }
    SoftwareUpdaterController& updaterController() { return *updaterController_; }

    // Starts the start-up sequence and returns without waiting for it.
    void applicationDidFinishLaunching();
    // The program was launched again while running: shows the Explorer once start-up is done.
    bool applicationShouldHandleReopen();

    // Creates the shared instances in the preload's order; the desktop-control ones only while
    // the desktop-panel feature is enabled.
    void preloadSharedResources();
    // Resumes a waiting movie step; nothing at other times.
    void completeStartupMovie();

    // The user clicked a system notification of the message centre, whose request identifier is
    // the message's id: the Explorer shows its notifications tab and the message is opened
    // ("openNotificationMessage" with "messageId") in the next turn of the main queue; the
    // completion handler is called at once.
    void userNotificationCenterDidReceive(const std::string& requestIdentifier,
                                          const std::function<void()>& completionHandler);

    // Hides every window of the program, gives an unsaved session its picture of the desktop,
    // puts every panel window back where it was found (through "qvnRestoreOriginal", whose
    // observer moves them before the post returns), marks a clean shutdown and shuts the core
    // library down, in that order. Only the first call does it: a session that ends has it done
    // before the event loop stops, and the quit after the loop finds it done.
    void applicationShouldTerminate();

private:
    struct Resume;
    QCoro::Task<void> advanceFlow();
    // Waits while the system-error dialog asks the user something: a start-up dialog shown
    // beside it would take answers at the same time.
    QCoro::Task<void> systemErrorsAnswered();
    QCoro::Task<void> runCrashStep();
    bool runPermissionCheck();
    QCoro::Task<void> presentBrowserExtensionDialog();
    QCoro::Task<void> playStartupMovie();
    QCoro::Task<void> presentStartupDialog();
    void runFinalWiring();
    void accessibilityReturned();

    StartupPhase currentPhase_ = StartupPhase::initial;
    bool hadPreviousCrash_ = false;
    bool terminated_ = false;
    std::shared_ptr<Resume> movieCompletion_;
    std::shared_ptr<SoftwareUpdaterController> updaterController_;
    std::vector<platform::ScopedObserver> observers_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
