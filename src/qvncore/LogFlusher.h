#pragma once

// Writes the logger's buffered lines out a while after the first of them, from a thread of its
// own. While nothing waits to be written the thread sleeps without a deadline: a program that
// logs nothing is never woken for its log.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qvncore {

class LogFlusher {
public:
    // `flush` runs on the flusher's thread, `delay` after the first line written since the last
    // flush.
    LogFlusher(std::chrono::milliseconds delay, std::function<void()> flush);
    // Stops the thread; a flush that waits is dropped (the logger flushes when it closes).
    ~LogFlusher();
    LogFlusher(const LogFlusher&) = delete;
    LogFlusher& operator=(const LogFlusher&) = delete;

    // A line was written (any thread).
    void written();

private:
    void run();

    const std::chrono::milliseconds delay_;
    const std::function<void()> flush_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace qvncore
