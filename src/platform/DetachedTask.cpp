#include "platform/DetachedTask.h"

#include <cstdio>
#include <exception>
#include <mutex>

namespace platform {

namespace {

std::mutex handlerMutex;

std::function<void(const std::string&)>& errorHandler() {
    static std::function<void(const std::string&)> handler;
    return handler;
}

void report(const std::string& message) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = errorHandler();
    }
    if (handler) {
        handler(message);
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
}

// QCoro frees a finished coroutine whose Task object is gone, so the returned Task may be
// dropped at once: this frame lives until `task` completes.
QCoro::Task<void> runGuarded(QCoro::Task<void> task, std::string label) {
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        report("Task '" + label + "' failed: " + error.what());
    } catch (...) {
        report("Task '" + label + "' failed with an unknown exception");
    }
}

} // namespace

void startDetached(QCoro::Task<void> task, std::string label) {
    runGuarded(std::move(task), std::move(label));
}

void setDetachedTaskErrorHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(handlerMutex);
    errorHandler() = std::move(handler);
}

} // namespace platform
