#pragma once

// The CPU time a process has spent, for the benchmarks that count what the X server and the
// program work for an action. /proc/<pid>/stat counts in clock ticks (10 ms), too coarse for one
// action; the scheduler's own count (/proc/<pid>/task/*/schedstat, nanoseconds) of every thread
// alive is used instead. A thread that ended during the action takes its time with it, which the
// benchmarks' processes (the X server, the program with its few long-lived threads) rarely do.

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdint>

namespace benchsupport {

// Milliseconds on a CPU so far; 0 for a process that is not there.
inline double processCpuMs(int64_t pid) {
    if (pid <= 0) {
        return 0;
    }
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    uint64_t nanoseconds = 0;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + '/' + task + "/schedstat");
        if (file.open(QIODevice::ReadOnly)) {
            nanoseconds += file.readAll().split(' ').value(0).toULongLong();
        }
    }
    return nanoseconds / 1e6;
}

// The X server of scripts/x11-session, which names it in QUORVANE_X11_SERVER_PID; 0 elsewhere.
inline int64_t xServerPid() {
    return qEnvironmentVariableIntValue("QUORVANE_X11_SERVER_PID");
}

} // namespace benchsupport
