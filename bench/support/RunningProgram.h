#pragma once

// `quorvane` as a person runs it, for the benchmarks of whole paths on a real X server: its own
// home, a later run (the database exists) whose start-up goes straight to the desktop as
// "Proceed to the Desktop" does (a new session with two panels), with the start-up movie and the
// adapter dialog out of the way. Its output goes to a file, so a benchmark that does not read it
// never stalls it on a full pipe. It is ended (SIGTERM, then SIGKILL) when this goes.
// QUORVANE_BENCH_PROGRAM names another build of the program to run, to compare two builds on
// one machine in one sitting.

#include "Managers/SettingsManager.h"
#include "app/QuorvaneAppDelegate.h"
#include "qvncore/ConfigurationTypes.h"
#include "qvncore/Core.h"
#include "qvncore/Settings.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <cstdint>

namespace benchsupport {

class RunningProgram {
public:
    // False when it did not reach its initialised state within `timeoutMs`.
    bool start(int timeoutMs = 30000) {
        if (!home_.isValid()) {
            return false;
        }
        prepareHome();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home_.path());
        environment.insert("XDG_DATA_HOME", home_.path() + "/data");
        environment.insert("XDG_CONFIG_HOME", home_.path() + "/config");
        environment.insert("XDG_CACHE_HOME", home_.path() + "/cache");
        environment.remove("QT_QPA_PLATFORM");
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(logPath());
        const QString other = qEnvironmentVariable("QUORVANE_BENCH_PROGRAM");
        process_.start(other.isEmpty() ? QStringLiteral(QUORVANE_APP_BINARY) : other, {});
        if (!process_.waitForStarted(10000)) {
            return false;
        }
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            if (logContains(QuorvaneAppDelegate::kStartupCompleteLogLine)) {
                return true;
            }
            // The log is a file: nothing to wait on but its growth.
            process_.waitForFinished(20);
        }
        return false;
    }

    int64_t pid() const { return process_.processId(); }
    // The end of what it logged, for a benchmark that stops because the program did not do
    // what it waited for.
    QByteArray logTail(int bytes = 3000) const {
        QFile log(logPath());
        return log.open(QIODevice::ReadOnly) ? log.readAll().right(bytes) : QByteArray();
    }
    bool running() const { return process_.state() == QProcess::Running; }
    bool logContains(const char* text) const {
        QFile log(logPath());
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
    }

    ~RunningProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(20000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }

private:
    QString logPath() const { return home_.path() + "/program-output.txt"; }
    QString supportDirectory() const { return home_.path() + "/data/app.quorvane.Quorvane"; }

    // A later run with the movie, the adapter dialog and the start-up choice off.
    void prepareHome() {
        qvncore::Core::init("bench", supportDirectory().toStdString(), "", 0);
        for (auto key : {qvncore::ApplicationSettingKey::playStartupAnimation,
                         qvncore::ApplicationSettingKey::showStartupScreen}) {
            SettingsManager::shared()
                .getSetting(qvncore::CategoryType::personalization,
                            qvncore::SettingsGroupType::startup, key)
                .setValue<std::string>("0");
        }
        qvncore::Settings::settings().write<bool>("hasShownBrowserAdapterDialog", true);
        qvncore::Core::deinit();
    }

    QTemporaryDir home_;
    QProcess process_;
};

} // namespace benchsupport
