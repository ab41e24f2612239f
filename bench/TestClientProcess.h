#pragma once

// quorvane-test-client as the X11 benchmarks drive it: its windows, announced as it makes them,
// and its commands on stdin. It exits when its stdin closes.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

#include <cstdint>
#include <vector>

class TestClientProcess {
public:
    // False when the client has not said "ready" within `timeoutMs`.
    bool start(const QStringList& options, int timeoutMs = 20000) {
        process_.start(QUORVANE_TEST_CLIENT, options);
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(1000)) {
                if (process_.state() == QProcess::NotRunning) {
                    return false; // it never started, or ended before it was ready
                }
                continue;
            }
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line == "ready") {
                    return true;
                }
                if (line.startsWith("window ")) {
                    windows.push_back(line.mid(7).toUInt());
                }
            }
        }
        return false;
    }
    void send(const QByteArray& command) {
        process_.write(command + "\n");
        process_.waitForBytesWritten(1000);
    }
    int64_t pid() const { return process_.processId(); }
    ~TestClientProcess() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

    std::vector<uint32_t> windows;

private:
    QProcess process_;
};
