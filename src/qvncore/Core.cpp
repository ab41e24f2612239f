#include "qvncore/Core.h"

#include "platform/DetachedTask.h"
#include "qvncore/Logger.h"

#include <filesystem>
#include <mutex>

namespace qvncore {

namespace {
struct CoreState {
    std::mutex mutex;
    bool initialized = false;
    std::string version;
    std::string applicationSupportDirectory;
    std::string resourceDirectory;
};

CoreState& state() {
    static CoreState s;
    return s;
}
} // namespace

bool Core::init(const std::string& version, const std::string& applicationSupportDirectory,
                const std::string& resourceDirectory, int /*flags*/) {
    {
        std::lock_guard lock(state().mutex);
        if (state().initialized) {
            return false;
        }
        state().initialized = true;
        state().version = version;
        state().applicationSupportDirectory = applicationSupportDirectory;
        state().resourceDirectory = resourceDirectory;
    }
    FeatureFlags::reset();
    if (!applicationSupportDirectory.empty()) {
        Logger::open((std::filesystem::path(applicationSupportDirectory) / "log").string());
    }
    platform::setDetachedTaskErrorHandler(
        [](const std::string& message) { Logger::error(message); });
    Logger::info("Core: started, version " + version);
    return true;
}

void Core::deinit() {
    {
        std::lock_guard lock(state().mutex);
        if (!state().initialized) {
            return;
        }
        state().initialized = false;
    }
    Logger::info("Core: shut down");
    platform::setDetachedTaskErrorHandler(nullptr);
    Logger::close();
}

bool Core::isInitialized() {
    std::lock_guard lock(state().mutex);
    return state().initialized;
}

std::string Core::version() {
    std::lock_guard lock(state().mutex);
    return state().version;
}

std::string Core::applicationSupportDirectory() {
    std::lock_guard lock(state().mutex);
    return state().applicationSupportDirectory;
}

std::string Core::resourceDirectory() {
    std::lock_guard lock(state().mutex);
    return state().resourceDirectory;
}

} // namespace qvncore
