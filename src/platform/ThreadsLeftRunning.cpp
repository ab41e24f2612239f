#include "platform/ThreadsLeftRunning.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QPointer>

#include <vector>

namespace platform::ThreadsLeftRunning {

namespace {

struct LeftThreads {
    QMutex mutex;
    std::vector<QPointer<QThread>> threads;
};

LeftThreads& left() {
    static auto* threads = new LeftThreads();
    return *threads;
}

} // namespace

void endOrLeave(std::unique_ptr<QThread> thread) {
    if (!thread || thread->wait(QDeadlineTimer(static_cast<qint64>(kWait * 1000)))) {
        return;
    }
    QThread* running = thread.release();
    QObject::connect(running, &QThread::finished, running, &QObject::deleteLater);
    QMutexLocker lock(&left().mutex);
    left().threads.emplace_back(running);
}

bool any() {
    QMutexLocker lock(&left().mutex);
    for (const QPointer<QThread>& thread : left().threads) {
        if (thread && thread->isRunning()) {
            return true;
        }
    }
    return false;
}

} // namespace platform::ThreadsLeftRunning
