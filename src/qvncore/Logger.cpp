#include "qvncore/Logger.h"

#include "qvncore/LogFlusher.h"
#include "qvncore/PrivateFolder.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace qvncore {

namespace {

constexpr std::size_t kMaxFileBytes = 5 * 1024 * 1024;
constexpr std::size_t kMaxFiles = 3;
constexpr const char* kLoggerName = "qvncore";
// A person reading the log of the running program finds every line whole within this time,
// and a crash loses at most the lines of its last interval. Warnings and errors are written
// out at once.
constexpr std::chrono::milliseconds kFlushInterval{1000};

struct LoggerState {
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> logger;
    spdlog::sink_ptr fileSink;
    std::vector<spdlog::sink_ptr> extraSinks;
    std::string directory;

    void rebuild() {
        std::vector<spdlog::sink_ptr> sinks;
        sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
        if (fileSink) {
            sinks.push_back(fileSink);
        }
        sinks.insert(sinks.end(), extraSinks.begin(), extraSinks.end());
        logger = std::make_shared<spdlog::logger>(kLoggerName, sinks.begin(), sinks.end());
        logger->set_level(spdlog::level::info);
        logger->flush_on(spdlog::level::warn);
        spdlog::drop(kLoggerName);
        spdlog::register_logger(logger);
    }
};

// Held around every write and flush that goes into spdlog's sinks. A process forked while
// another thread is inside a sink (the flusher's periodic flush, a socket thread's line) would
// inherit that sink's lock taken, and its first line would wait for good: the fork waits for
// this instead, so the child starts with every sink free. Never destroyed, like the state.
std::mutex& sinkMutex() {
    static auto* m = new std::mutex();
    return *m;
}

void lockBeforeFork();
void unlockAfterFork();
void unlockInChild();

// Set in a forked child. The child has no flusher thread, and the flusher's own lock may have
// been held at the fork by a thread that does not exist in it (a writer telling it a line was
// written): the child writes each line out itself instead.
std::atomic<bool> inForkedChild{false};

LoggerState& state() {
    static LoggerState* s = [] {
        auto* created = new LoggerState();
        created->rebuild();
        ::pthread_atfork(lockBeforeFork, unlockAfterFork, unlockInChild);
        return created;
    }();
    return *s;
}

// The order every thread takes them in: the state first, then the sinks.
void lockBeforeFork() {
    state().mutex.lock();
    sinkMutex().lock();
}

void unlockAfterFork() {
    sinkMutex().unlock();
    state().mutex.unlock();
}

void unlockInChild() {
    inForkedChild.store(true, std::memory_order_relaxed);
    unlockAfterFork();
}

// Only after lines were written: spdlog's own periodic flush would wake the program every
// interval for as long as it runs, logging or not. Never destroyed, like the state.
LogFlusher& flusher() {
    static LogFlusher* f = new LogFlusher(kFlushInterval, [] {
        std::shared_ptr<spdlog::logger> logger;
        {
            std::lock_guard lock(state().mutex);
            logger = state().logger;
        }
        std::lock_guard sinks(sinkMutex());
        logger->flush();
    });
    return *f;
}

// Programs the app starts (a browser, a desktop tool) inherit every descriptor not marked
// close-on-exec, and would hold the log, or write into it, after the app is gone. spdlog's own
// open has no such flag here, so the file is marked as soon as it is opened, at each rotation
// too.
spdlog::file_event_handlers closedOnExec() {
    spdlog::file_event_handlers handlers;
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
        const int fd = ::fileno(file);
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    };
    return handlers;
}

} // namespace

std::string Logger::sanitize(std::string_view text) {
    std::string line(text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    return line;
}

void Logger::write(spdlog::level::level_enum level, std::string_view text) {
    const std::string line = sanitize(text);
    std::shared_ptr<spdlog::logger> logger;
    {
        std::lock_guard lock(state().mutex);
        logger = state().logger;
    }
    {
        std::lock_guard sinks(sinkMutex());
        // The string_view overload logs the text verbatim, without formatting.
        logger->log(level, spdlog::string_view_t(line.data(), line.size()));
        if (inForkedChild.load(std::memory_order_relaxed)) {
            logger->flush();
        }
    }
    if (!inForkedChild.load(std::memory_order_relaxed)) {
        flusher().written();
    }
}

void Logger::info(std::string_view text) {
    write(spdlog::level::info, text);
}
void Logger::warn(std::string_view text) {
    write(spdlog::level::warn, text);
}
void Logger::error(std::string_view text) {
    write(spdlog::level::err, text);
}
void Logger::critical(std::string_view text) {
    write(spdlog::level::critical, text);
}

void Logger::open(const std::string& logDirectory) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.fileSink.reset();
    s.directory = logDirectory;
    std::string failure;
    try {
        if (!makePrivateFolders(logDirectory, failure)) {
            throw std::runtime_error(failure);
        }
        const std::string file = (std::filesystem::path(logDirectory) / "quorvane.log").string();
        std::error_code missing;
        const bool isNew = !std::filesystem::exists(file, missing) && !missing;
        s.fileSink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            file, kMaxFileBytes, kMaxFiles, false, closedOnExec());
        // The user's alone, like its folder (the sink makes it with the umask's modes).
        if (isNew) {
            ::chmod(file.c_str(), 0600);
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    s.rebuild();
    if (!failure.empty()) {
        s.logger->error("Logger: cannot open the log folder " + logDirectory + ": " + failure);
    }
}

void Logger::close() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.logger) {
        std::lock_guard sinks(sinkMutex());
        s.logger->flush();
    }
    s.fileSink.reset();
    s.directory.clear();
    s.rebuild();
}

std::string Logger::logDirectory() {
    std::lock_guard lock(state().mutex);
    return state().directory;
}

void Logger::addSink(spdlog::sink_ptr sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.extraSinks.push_back(std::move(sink));
    s.rebuild();
}

void Logger::removeSink(const spdlog::sink_ptr& sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.extraSinks.erase(std::remove(s.extraSinks.begin(), s.extraSinks.end(), sink),
                       s.extraSinks.end());
    s.rebuild();
}

} // namespace qvncore
