/*
 * Keeps one process-wide list of connection callbacks and passes changes of a browser's connected
 * state on to them. Registering, removing and notifying all go through the same mutex-guarded
 * state.
 */
#include "qvncore/BrowserDetector.h"

#include "qvncore/Logger.h"

#include <mutex>
#include <vector>

namespace qvncore {

namespace {

struct Registration {
    unsigned long id;
    void* context;
    BrowserDetector::ConnectionCallback callback;
};

struct DetectorState {
    std::mutex mutex;
    std::vector<Registration> callbacks;
    // Starts at 1 because 0 is the answer for a refused null callback.
    unsigned long nextId = 1;
};

DetectorState& state() {
    // Allocated once and never deleted, so threads still running while static objects are
    // destroyed find the mutex intact.
    static DetectorState* s = new DetectorState();
    return *s;
}

} // namespace

unsigned long BrowserDetector::addConnectionCallbackC(void* context, ConnectionCallback callback) {
    if (callback == nullptr) {
        return 0;
    }
    std::lock_guard lock(state().mutex);
    const unsigned long id = state().nextId++;
    state().callbacks.push_back({id, context, callback});
    return id;
}

void BrowserDetector::removeConnectionCallback(unsigned long id) {
    std::lock_guard lock(state().mutex);
    std::erase_if(state().callbacks, [id](const Registration& entry) { return entry.id == id; });
}

void BrowserDetector::openSafariExtensionSettings() {
    Logger::info("BrowserDetector: there is no Safari on this system; no extension settings "
                 "to open");
}

void BrowserDetector::notifyConnectionChanged(const std::string& browser, bool connected) {
    std::vector<Registration> callbacks;
    {
        std::lock_guard lock(state().mutex);
        // Calling from a copy, with the lock released, lets a callback register or remove entries
        // without deadlocking; one added meanwhile first hears the next change.
        callbacks = state().callbacks;
    }
    for (const auto& entry : callbacks) {
        entry.callback(entry.context, browser.c_str(), connected);
    }
}

} // namespace qvncore
