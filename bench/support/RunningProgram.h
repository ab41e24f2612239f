#pragma once

// `quorvane` as a person runs it, for the benchmarks of whole paths on a real X server: in a
// home of its own (ProgramHome: a later run, straight to the desktop with two panels). Its
// output goes to a file, so a benchmark that does not read it never stalls it on a full pipe. It
// is ended (SIGTERM, then SIGKILL) when this goes.

#include "ProgramHome.h"
#include "app/QuorvaneAppDelegate.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdint>
#include <functional>

namespace benchsupport {

class RunningProgram {
public:
    // False when it did not reach its initialised state within `timeoutMs`. With an
    // `answerStartupChoice`, the start-up choice is shown, as on a first start, and that is
    // called while start-up waits, to answer it as a person does.
    bool start(int timeoutMs = 30000, const std::function<void()>& answerStartupChoice = {}) {
        if (!home_.isValid()) {
            return false;
        }
        home_.prepare(static_cast<bool>(answerStartupChoice));
        process_.setProcessEnvironment(home_.environment());
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(logPath());
        process_.start(ProgramHome::program(), {});
        if (!process_.waitForStarted(10000)) {
            return false;
        }
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            if (logContains(QuorvaneAppDelegate::kStartupCompleteLogLine)) {
                return true;
            }
            if (answerStartupChoice) {
                answerStartupChoice();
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
    ProgramHome home_;
    QProcess process_;
};

} // namespace benchsupport
