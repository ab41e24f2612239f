#include "support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <cstdlib>

namespace quorvane::testing {

PrivateSessionBus::~PrivateSessionBus() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool PrivateSessionBus::start() {
    process_.setProgram(QStringLiteral("dbus-daemon"));
    process_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    process_.start();
    if (!process_.waitForStarted(30000)) {
        error_ = QStringLiteral("dbus-daemon did not start: ") + process_.errorString();
        return false;
    }
    QByteArray output;
    QDeadlineTimer deadline(30000);
    while (!output.contains('\n') && !deadline.hasExpired()) {
        if (process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            output += process_.readAllStandardOutput();
        }
    }
    address_ = QString::fromUtf8(output).trimmed();
    if (address_.isEmpty()) {
        error_ = QStringLiteral("dbus-daemon printed no address: ") +
                 QString::fromUtf8(process_.readAllStandardError());
        return false;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8().constData(), 1);
    return true;
}

bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

} // namespace quorvane::testing
