#include "qvncore/LogFlusher.h"

#include <utility>

namespace qvncore {

LogFlusher::LogFlusher(std::chrono::milliseconds delay, std::function<void()> flush)
    : delay_(delay)
    , flush_(std::move(flush))
    , thread_([this] { run(); }) {}

LogFlusher::~LogFlusher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void LogFlusher::written() {
    {
        std::lock_guard lock(mutex_);
        if (pending_) {
            return;
        }
        pending_ = true;
    }
    wake_.notify_all();
}

void LogFlusher::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || pending_; });
        if (wake_.wait_for(lock, delay_, [this] { return stopping_; })) {
            return;
        }
        // Lines written while this flush runs are flushed by the next one.
        pending_ = false;
        lock.unlock();
        flush_();
        lock.lock();
    }
}

} // namespace qvncore
