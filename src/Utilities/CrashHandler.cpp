#include "Utilities/CrashHandler.h"

#include "Utilities/AppSupport.h"
#include "Utilities/LogCollector.h"
#include "Utilities/SystemErrorDialog.h"
#include "platform/Dispatch.h"
#include "platform/LogFormat.h"
#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"
#include "qvncore/PrivateFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>

namespace {

// Process state: a shared instance, so each simulated launch in a test starts afresh.
struct CrashHandlerState {
    bool isInstalled = false;
    bool previousRunCrashed = false;
    // What install() found before the core's log was open, for logStartupFindings().
    bool crashFound = false;
    std::optional<std::string> markerWriteError;
    bool findingsLogged = false;
};

CrashHandlerState& crashState() {
    return platform::SharedInstances::get<CrashHandlerState>();
}

const char* const kCrashDialogTitle = "Application Crash";
const char* const kCrashDialogMessage = "Quorvane did not shut down properly in the previous "
                                        "session. This may have been caused by an unexpected "
                                        "error.";

// Logged at once (standard error: the core's log is not open yet) and kept to be logged again
// once it is.
void reportMarkerWriteError(const std::string& message) {
    qvncore::Logger::error(message);
    crashState().markerWriteError = message;
}

} // namespace

bool CrashHandler::install() {
    CrashHandlerState& state = crashState();
    if (state.isInstalled) {
        return false;
    }
    state.isInstalled = true;
    state.previousRunCrashed = checkForPreviousCrash();
    state.crashFound = state.previousRunCrashed;
    createCrashMarker();
    return state.previousRunCrashed;
}

void CrashHandler::logStartupFindings() {
    CrashHandlerState& state = crashState();
    if (!state.isInstalled || state.findingsLogged) {
        return;
    }
    state.findingsLogged = true;
    if (state.crashFound) {
        qvncore::Logger::warn("CrashHandler: the previous run did not shut down cleanly");
    }
    if (state.markerWriteError) {
        qvncore::Logger::error(*state.markerWriteError);
    }
}

bool CrashHandler::isInstalled() {
    return crashState().isInstalled;
}

void CrashHandler::showCrashDialogIfNeeded(std::function<void()> onContinue) {
    if (SystemErrorDialog* dialog = SystemErrorDialog::installed()) {
        showCrashDialogIfNeeded(std::move(onContinue), *dialog);
        return;
    }
    // A program without screens: start-up must not wait for a dialog that nobody can answer.
    crashState().previousRunCrashed = false;
    if (onContinue) {
        onContinue();
    }
}

void CrashHandler::showCrashDialogIfNeeded(std::function<void()> onContinue,
                                           SystemErrorDialog& dialog) {
    CrashHandlerState& state = crashState();
    if (!state.previousRunCrashed) {
        if (onContinue) {
            onContinue();
        }
        return;
    }
    state.previousRunCrashed = false;
    const std::string logPath = LogCollector::getLogDirectoryPath();
    dialog.show(kCrashDialogTitle, kCrashDialogMessage, logPath, std::move(onContinue));
}

void CrashHandler::markCleanShutdown() {
    removeCrashMarker();
}

std::optional<std::string> CrashHandler::getCrashMarkerPath() {
    const std::string support = getAppSupportDirectory();
    if (support.empty()) {
        return std::nullopt;
    }
    return (std::filesystem::path(support) / "crash.marker").string();
}

void CrashHandler::createCrashMarker() {
    const auto path = getCrashMarkerPath();
    if (!path) {
        return;
    }
    const QString file = QString::fromStdString(*path);
    const QString folder = QFileInfo(file).absolutePath();
    // Usually the first of the data folder's files, so it makes the folder the user's alone.
    if (std::string error; !qvncore::makePrivateFolders(folder.toStdString(), error)) {
        reportMarkerWriteError("CrashHandler: could not create " + folder.toStdString() +
                               " for the crash marker (" + error + ")");
        return;
    }
    // Written to a temporary file and renamed, so the marker is never half there.
    QSaveFile marker(file);
    const QByteArray text =
        QByteArray::fromStdString(platform::formatDouble(platform::dispatch::now()));
    if (!marker.open(QIODevice::WriteOnly) || marker.write(text) != text.size() ||
        !marker.commit()) {
        reportMarkerWriteError("CrashHandler: could not write the crash marker " + *path + ": " +
                               marker.errorString().toStdString());
    }
}

void CrashHandler::removeCrashMarker() {
    const auto path = getCrashMarkerPath();
    if (!path) {
        return;
    }
    QFile::remove(QString::fromStdString(*path));
}

bool CrashHandler::checkForPreviousCrash() {
    const auto path = getCrashMarkerPath();
    return path && QFile::exists(QString::fromStdString(*path));
}
