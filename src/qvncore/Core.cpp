#include "qvncore/Core.h"

#include "BrowserBridge/SocketLocation.h"
#include "platform/DetachedTask.h"
#include "qvncore/BrowserAdapterServer.h"
#include "qvncore/Database.h"
#include "qvncore/Logger.h"
#include "qvncore/Settings.h"
#include "qvncore/StoredText.h"
#include "qvncore/VoiceCommander.h"
#include "qvncore/WorkspaceManager.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace qvncore {

namespace {

const char* const kDatabaseFileName = "qvncore.sqlite";
const char* const kCoreVersion = "1.0.0";
const char* const kSettingsTable = "settings";
const char* const kSizesTable = "applicationSizes";
const char* const kWorkspaceStateTable = "workspaceState";

struct CoreState {
    std::mutex mutex;
    bool initialized = false;
    std::string version;
    std::string applicationSupportDirectory;
    std::string resourceDirectory;
    std::optional<Database> database;
    std::map<std::string, Rectangle> minimumSizes;
    std::unique_ptr<ApplicationConfiguration> configuration;
    bool customLayout = false;
    bool firstRun = false;
    struct ErrorCallback {
        int id;
        Core::SystemErrorCallback callback;
        void* context;
    };
    std::vector<ErrorCallback> errorCallbacks;
    int nextErrorCallbackId = 1;
};

CoreState& state() {
    static CoreState* s = new CoreState();
    return *s;
}

ApplicationConfiguration& configurationLocked(CoreState& s) {
    if (!s.configuration) {
        s.configuration = std::make_unique<ApplicationConfiguration>(defaultConfigurationLayout());
    }
    return *s.configuration;
}

std::optional<Rectangle> parseSize(const std::string& text) {
    const auto object = storedtext::parseObject(text);
    if (!object || !(*object)["width"].is_number_integer() ||
        !(*object)["height"].is_number_integer()) {
        return std::nullopt;
    }
    return Rectangle(0, 0, (*object)["width"].get<int>(), (*object)["height"].get<int>());
}

void openDatabase(CoreState& s, const std::string& directory) {
    if (directory.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        Logger::error("Core: could not create " + directory + ": " + ec.message() +
                      "; settings are kept in memory only");
        return;
    }
    s.database =
        Database::open((std::filesystem::path(directory) / kDatabaseFileName).string(),
                       {kSettingsTable, kSizesTable, kWorkspaceStateTable, MessageManager::kTable},
                       WorkspaceManager::schema());
    if (!s.database) {
        return;
    }
    for (const auto& [identifier, text] : s.database->readAll(kSizesTable)) {
        if (auto size = parseSize(text)) {
            s.minimumSizes[identifier] = *size;
        } else {
            Logger::warn("Core: ignoring the unreadable learned size of " + identifier);
        }
    }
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
    {
        std::lock_guard lock(state().mutex);
        CoreState& s = state();
        std::error_code existsError;
        s.firstRun = !applicationSupportDirectory.empty() &&
                     !std::filesystem::exists(std::filesystem::path(applicationSupportDirectory) /
                                                  kDatabaseFileName,
                                              existsError);
        openDatabase(s, applicationSupportDirectory);
        Settings::settings().attach(s.database ? &*s.database : nullptr);
        WorkspaceManager::attach(s.database ? &*s.database : nullptr);
        Core::messages().attach(s.database ? &*s.database : nullptr, applicationSupportDirectory);
        if (s.customLayout) {
            s.configuration.reset();
            s.customLayout = false;
        }
        configurationLocked(s).load();
    }
    Logger::info("Core: started, version " + version);
    // Browser adapters reach the core through this socket; the program works on without it.
    BrowserAdapterServer::start(bridge::homeFolder());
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
    BrowserAdapterServer::stop();
    // The listening thread reads the saved workspaces and logs: it ends before they go.
    VoiceCommander::shutdown();
    {
        std::lock_guard lock(state().mutex);
        CoreState& s = state();
        // A clean shutdown auto-saves the session before the database closes.
        WorkspaceManager::detach();
        Core::messages().detach();
        Settings::settings().detach();
        configurationLocked(s).resetToDefaults();
        s.minimumSizes.clear();
        s.database.reset();
        s.errorCallbacks.clear();
    }
    platform::setDetachedTaskErrorHandler(nullptr);
    Logger::close();
}

MessageManager& Core::messages() {
    // Never destroyed: callers keep the reference for the whole run, also during exit.
    static MessageManager* manager = new MessageManager();
    return *manager;
}

std::string Core::coreVersion() {
    return std::string("qvncore v") + kCoreVersion;
}

bool Core::firstRun() {
    std::lock_guard lock(state().mutex);
    return state().firstRun;
}

int Core::onSystemErrorC(SystemErrorCallback callback, void* context) {
    std::lock_guard lock(state().mutex);
    const int id = state().nextErrorCallbackId++;
    state().errorCallbacks.push_back({id, callback, context});
    return id;
}

void Core::reportSystemError(const std::string& message, bool isFatal) {
    std::vector<CoreState::ErrorCallback> callbacks;
    {
        std::lock_guard lock(state().mutex);
        callbacks = state().errorCallbacks;
    }
    // Called outside the lock: a callback may ask the core for anything.
    for (const auto& entry : callbacks) {
        if (entry.callback != nullptr) {
            entry.callback(entry.context, message.c_str(), isFatal);
        }
    }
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

ApplicationConfiguration& Core::applicationConfiguration() {
    std::lock_guard lock(state().mutex);
    return configurationLocked(state());
}

void Core::useConfigurationLayout(const ConfigurationLayout& layout) {
    std::lock_guard lock(state().mutex);
    CoreState& s = state();
    s.configuration = std::make_unique<ApplicationConfiguration>(layout);
    s.customLayout = true;
    if (s.initialized) {
        s.configuration->load();
    }
}

Rectangle Core::applicationMinimumSize(const std::string& applicationIdentifier) {
    std::lock_guard lock(state().mutex);
    auto it = state().minimumSizes.find(applicationIdentifier);
    return it == state().minimumSizes.end() ? Rectangle() : it->second;
}

void Core::setApplicationMinimumSize(const std::string& applicationIdentifier, int width,
                                     int height) {
    if (applicationIdentifier.empty()) {
        return;
    }
    // A size below zero is no size; keeping it would shrink later windows to nothing.
    const Rectangle size(0, 0, std::max(width, 0), std::max(height, 0));
    std::lock_guard lock(state().mutex);
    CoreState& s = state();
    s.minimumSizes[applicationIdentifier] = size;
    if (s.database) {
        s.database->put(kSizesTable, applicationIdentifier,
                        storedtext::dump({{"width", size.width()}, {"height", size.height()}}));
    }
}

} // namespace qvncore
