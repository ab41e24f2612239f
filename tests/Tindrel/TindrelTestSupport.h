/*
 * Records what the client logs so that tests can count lines or wait for them. The log function is
 * static and shared by all clients, and it may run on a client's reader thread, so a mutex guards
 * the lines and each new one wakes the waiting tests.
 */
#pragma once

#include "support/BridgeTestSupport.h"

#include "Tindrel/QvnNativeClientSafari.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tindreltest {

// Collects the client's log lines for the test's lifetime.
class LogRecorder {
public:
    LogRecorder() {
        // The lambda holds a bare pointer to this recorder, which is why the destructor takes it
        // out again.
        tindrel::QvnNativeClientSafari::setLogFunction([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
            changed_.notify_all();
        });
    }
    ~LogRecorder() { tindrel::QvnNativeClientSafari::setLogFunction(nullptr); }

    int count(const std::string& line) {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
    }
    int countPrefix(const std::string& prefix) {
        std::lock_guard lock(mutex_);
        // rfind(prefix, 0) looks at position 0 only, so it is a plain "starts with" test.
        return static_cast<int>(std::count_if(
            lines_.begin(), lines_.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; }));
    }
    // Waits (bounded) until `line` was logged at least `times` times.
    bool waitFor(const std::string& line, int times = 1, double seconds = 10) {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so lines logged earlier count too. On timeout
        // the result is false.
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            return std::count(lines_.begin(), lines_.end(), line) >= times;
        });
    }
    bool waitForPrefix(const std::string& prefix, int times, double seconds = 20) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            return std::count_if(lines_.begin(), lines_.end(),
                                 [&](const auto& l) { return l.rfind(prefix, 0) == 0; }) >= times;
        });
    }
    // Returns a copy, so the caller can walk it while other threads go on logging.
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

using bridgetest::waitUntil;

// These are matched against whole lines, so they must equal the client's text exactly.
inline const std::string kReaderExited = "QvnNativeClientSafari: Reader loop exited, disconnecting";
inline const std::string kReaderStale = "QvnNativeClientSafari: Reader loop exited (stale epoch)";

} // namespace tindreltest
