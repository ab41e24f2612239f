/*
 * Runs a thread that sleeps in poll on two descriptors: an eventfd that signals new work and an
 * inotify instance that signals folder changes. Posting queues a job under the mutex and then
 * writes to the eventfd; the loop takes jobs out in order and calls them with the mutex released,
 * so a job may post further ones. The folder handler shares that mutex and runs after the queue
 * has been emptied. Once stopping is set, new jobs are refused.
 */
#include "qvncore/CoreWorker.h"

#include <cerrno>
#include <cstring>
#include <future>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace qvncore {

CoreWorker::CoreWorker() {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    inotifyFd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // Started last, because run() reads both descriptors without a lock.
    thread_ = std::thread([this] { run(); });
}

CoreWorker::~CoreWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable()) {
        thread_.join();
    }
    for (int fd : {wakeFd_, inotifyFd_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void CoreWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        jobs_.push_back(std::move(job));
    }
    wake();
}

void CoreWorker::postAndWait(std::function<void()> job) {
    // Waiting here would block the one thread that can run the job.
    if (isCurrentThread()) {
        job();
        return;
    }
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        jobs_.push_back([job = std::move(job), done] {
            job();
            done->set_value();
        });
    }
    wake();
    finished.wait();
}

bool CoreWorker::isCurrentThread() const {
    return std::this_thread::get_id() == thread_.get_id();
}

bool CoreWorker::watchFolder(const std::string& folder, std::function<void()> onChange,
                             std::string& error) {
    if (inotifyFd_ < 0) {
        error = "no inotify instance";
        return false;
    }
    const int watch = inotify_add_watch(inotifyFd_, folder.c_str(),
                                        IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                            IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    if (watch < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::lock_guard lock(mutex_);
    onFolderChange_ = std::move(onChange);
    return true;
}

void CoreWorker::wake() {
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
    }
}

// The events themselves are discarded; they are read until none is left, or poll would return at
// once again.
bool CoreWorker::drainFolderEvents() {
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    while (true) {
        const ssize_t n = read(inotifyFd_, buffer, sizeof buffer);
        if (n <= 0) {
            return any;
        }
        any = true;
    }
}

void CoreWorker::run() {
    while (true) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {inotifyFd_, POLLIN, 0}};
        const int ready = poll(fds, inotifyFd_ >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR) {
            return;
        }
        // Wakes add up in the eventfd: three posts before this read leave a count of 3, one read
        // resets it to 0, and the loop below runs all three jobs.
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const auto n = read(wakeFd_, &count, sizeof count);
        }
        std::function<void()> folderChange;
        if (inotifyFd_ >= 0 && (fds[1].revents & POLLIN) && drainFolderEvents()) {
            std::lock_guard lock(mutex_);
            // Copied so that it can be called without the mutex, which watchFolder() takes to
            // replace it.
            folderChange = onFolderChange_;
        }
        while (true) {
            std::function<void()> job;
            {
                std::lock_guard lock(mutex_);
                if (jobs_.empty()) {
                    // Tested only on an empty queue, so jobs accepted before the stop still run.
                    if (stopping_) {
                        return;
                    }
                    break;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
        if (folderChange) {
            folderChange();
        }
    }
}

} // namespace qvncore
