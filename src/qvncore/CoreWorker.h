#pragma once

// A thread of the core library's own: runs posted jobs in order and, when asked, watches a
// folder and reports changes to the files in it. Callbacks that the core owes the program
// (message changes) run here, so callers never rely on the thread they are called on.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qvncore {

class CoreWorker {
public:
    CoreWorker();
    // Runs the jobs already posted and joins the thread.
    ~CoreWorker();
    CoreWorker(const CoreWorker&) = delete;
    CoreWorker& operator=(const CoreWorker&) = delete;

    void post(std::function<void()> job);
    // Runs `job` on the worker and returns when it has run, together with every job posted
    // before it. On the worker itself it runs at once.
    void postAndWait(std::function<void()> job);
    bool isCurrentThread() const;

    // Runs `onChange` on the worker whenever a file in `folder` is written and closed, moved in,
    // moved out or removed (a burst of them gives one call). False when the folder cannot be
    // watched; the reason is in `error`.
    bool watchFolder(const std::string& folder, std::function<void()> onChange, std::string& error);

private:
    void run();
    void wake();
    bool drainFolderEvents();

    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    std::function<void()> onFolderChange_;
    bool stopping_ = false;
    int wakeFd_ = -1;
    int inotifyFd_ = -1;
    std::thread thread_;
};

} // namespace qvncore
