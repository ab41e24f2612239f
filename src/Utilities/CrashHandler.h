#pragma once

// The crash marker: a file "crash.marker" in the application-support directory that a run
// writes when it starts and removes when it shuts down cleanly. A launch that finds one knows
// the previous run ended some other way, and start-up tells the user and points to the logs.
//
// The current run's marker stays in place until its clean shutdown, also when the crash
// dialog was shown: a run that crashes after the dialog is reported at the next launch too.

#include <functional>
#include <optional>
#include <string>

class SystemErrorDialog;

class CrashHandler {
public:
    // Once per process, before the core library starts: answers whether the previous run left
    // a marker, then writes this run's marker (creating the folder when needed). Later calls
    // answer false and change nothing.
    static bool install();
    static bool isInstalled();
    // Once the core's log is open: logs what install() found (a previous run that did not shut
    // down cleanly, a marker that could not be written), so it reaches the log file. Once.
    static void logStartupFindings();

    // After a crashed previous run (as `install` found it): shows the crash dialog once, with
    // `onContinue` for its "Continue". Otherwise calls `onContinue` at once. The dialog is the
    // installed one (SystemErrorDialog::installed()); with none, the crash stays in the log
    // (logStartupFindings) and `onContinue` is called at once.
    static void showCrashDialogIfNeeded(std::function<void()> onContinue);
    static void showCrashDialogIfNeeded(std::function<void()> onContinue,
                                        SystemErrorDialog& dialog);

    // At termination, before the core library shuts down: removes the marker.
    static void markCleanShutdown();

private:
    static std::optional<std::string> getCrashMarkerPath();
    static void createCrashMarker();
    static void removeCrashMarker();
    static bool checkForPreviousCrash();
};
