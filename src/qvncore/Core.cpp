#include "qvncore/Core.h"

#include "platform/DetachedTask.h"
#include "platform/Dispatch.h"
#include "platform/SessionReach.h"
#include "qvncore/BrowserAdapterServer.h"
#include "qvncore/Database.h"
#include "qvncore/Logger.h"
#include "qvncore/PrivateFolder.h"
#include "qvncore/RowWriter.h"
#include "qvncore/Settings.h"
#include "qvncore/StoredText.h"
#include "qvncore/SystemWallpapers.h"
#include "qvncore/VoiceCommander.h"
#include "qvncore/WindowPlaces.h"
#include "qvncore/WorkspaceManager.h"

#include <unistd.h>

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
const char* const kWallpaperFolderName = "wallpapers";
const char* const kCoreVersion = "1.0.0";
const char* const kSettingsTable = "settings";
const char* const kSizesTable = "applicationSizes";
const char* const kWorkspaceStateTable = "workspaceState";
// Recorded once the data folder and its log folder were narrowed to the user: a mode the user
// gives them afterwards is theirs to choose.
const char* const kFoldersNarrowedKey = "dataFoldersNarrowed";

struct CoreState {
    std::mutex mutex;
    bool initialized = false;
    std::string version;
    std::string applicationSupportDirectory;
    std::string resourceDirectory;
    std::optional<Database> database;
    // The store read while it cannot be opened (busy, or the disk full): its saved workspaces
    // are listed and its session offered until it opens.
    std::optional<Database> reader;
    // Why it could not be opened, for what a save of this run answers.
    std::string refusalReason;
    std::map<std::string, Rectangle> minimumSizes;
    // Sizes are learned on the main thread, while windows are placed: written off it.
    RowWriter sizesWriter{kSizesTable, "learned window sizes"};
    std::unique_ptr<ApplicationConfiguration> configuration;
    bool customLayout = false;
    bool firstRun = false;
    // The wallpaper tree is filled from the installed wallpapers once per start of the core.
    bool wallpapersFilled = false;
    struct ErrorCallback {
        int id;
        Core::SystemErrorCallback callback;
        void* context;
    };
    std::vector<ErrorCallback> errorCallbacks;
    int nextErrorCallbackId = 1;
    // Reports made before anyone subscribed: handed to the first subscriber.
    std::vector<std::pair<std::string, bool>> pendingErrors;
    // Counts the starts, so a reopening queued for an earlier run does nothing.
    uint64_t generation = 0;
    std::vector<std::function<void()>> storageRestoredHandlers;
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

std::string databasePath(const std::string& directory) {
    return (std::filesystem::path(directory) / kDatabaseFileName).string();
}

std::optional<Database> openStore(const std::string& directory, Database::Refusal* refusal,
                                  std::string* reason = nullptr) {
    return Database::open(databasePath(directory),
                          {kSettingsTable, kSizesTable, kWorkspaceStateTable,
                           MessageManager::kTable, WindowPlaces::kTable},
                          WorkspaceManager::schema(), refusal, reason);
}

// Another program's lock goes and a full disk gets space again: such a store is tried again.
bool mayOpenLater(Database::Refusal refusal) {
    return refusal == Database::Refusal::busy || refusal == Database::Refusal::unwritable;
}

void loadMinimumSizes(CoreState& s) {
    for (const auto& [identifier, text] : s.database->readAll(kSizesTable)) {
        if (auto size = parseSize(text)) {
            s.minimumSizes[identifier] = *size;
        } else {
            Logger::warn("Core: ignoring the unreadable learned size of " + identifier);
        }
    }
}

// Said to the user once per run (through the system-error callbacks), not only logged: every
// change of this run is lost at its end unless the database comes back.
void reportMemoryOnly(CoreState& s, const std::string& why) {
    s.pendingErrors.emplace_back(
        "The database could not be opened (" + why +
            "). Settings and workspaces are kept in memory only, and saving a workspace fails "
            "until the database can be written again.",
        false);
}

// The reason is said here and not only in the log: the log may lie in the same folder and be as
// unwritable as the database.
void reportReadOnly(CoreState& s, const Database& database) {
    // What would let it be written again: the newer version alone may write its store; a file
    // that cannot be written in a folder that can is the file's own mode.
    std::string until = "until the folder can be written again";
    if (database.writtenByNewerVersion()) {
        until = "in this version: only the newer version that wrote it can write to it";
    } else if (::access(std::filesystem::path(database.path()).parent_path().c_str(), W_OK) == 0) {
        until = "until the file can be written again";
    }
    s.pendingErrors.emplace_back(
        "The database " + database.path() + " can be read but not written (" +
            database.readOnlyReason() +
            "). Your settings and workspaces are offered as they were stored, but changes are "
            "kept in memory only and are lost when the program quits, and saving a workspace "
            "fails " +
            until + ".",
        false);
}

// A damaged store was set aside at start: the user hears once where it is kept and what of it
// could be taken over, since the log alone would leave them believing their workspaces gone.
void reportSetAside(CoreState& s, const std::string& path, const Database::SetAside& aside) {
    int workspaces = 0;
    int others = 0;
    for (const auto& [table, rows] : aside.recoveredRows) {
        (table == WorkspaceManager::kSavedTable ? workspaces : others) += rows;
    }
    std::string recovery;
    if (workspaces == 0 && others == 0) {
        recovery = "Nothing could be read from it: settings and saved workspaces start afresh.";
    } else if (workspaces == 0) {
        recovery = "No saved workspace could be read from it; " + std::to_string(others) +
                   " other stored values were taken over.";
    } else {
        recovery = "What could still be read was taken over: " + std::to_string(workspaces) +
                   (workspaces == 1 ? " saved workspace" : " saved workspaces") +
                   (others == 0 ? std::string()
                                : " and " + std::to_string(others) + " other stored values") +
                   ".";
    }
    // SQLite's check lists every damaged page; the first of them says enough on the screen.
    std::string reason = aside.reason;
    if (const auto second = reason.find('\n', reason.find('\n') + 1); second != std::string::npos) {
        reason = reason.substr(0, second) + " ...";
    }
    for (char& c : reason) {
        c = c == '\n' ? ' ' : c;
    }
    s.pendingErrors.emplace_back("The database " + path + " was damaged (" + reason +
                                     "). It is kept as " + aside.keptAs +
                                     ", and a new one took its place. " + recovery,
                                 false);
}

void scheduleReopen(uint64_t generation);

// The store was busy or could not be written at start: once the other program lets go or the
// disk has space, it is opened off the main thread and taken over on it.
void tryReopen(uint64_t generation, std::string directory) {
    Database::Refusal refusal = Database::Refusal::none;
    auto opened = openStore(directory, &refusal);
    if (opened && opened->readOnly()) {
        Logger::error("Core: the database can now be read but still not written; it stays "
                      "unavailable this run");
        return;
    }
    if (!opened) {
        if (mayOpenLater(refusal)) {
            scheduleReopen(generation);
        } else {
            Logger::error("Core: the database stays unavailable this run");
        }
        return;
    }
    auto database = std::make_shared<Database>(std::move(*opened));
    platform::dispatch::MainQueue::async([generation, database] {
        std::vector<std::function<void()>> handlers;
        {
            std::lock_guard lock(state().mutex);
            CoreState& s = state();
            if (!s.initialized || s.generation != generation || s.database) {
                return;
            }
            s.database.emplace(std::move(*database));
            s.sizesWriter.attach(&*s.database);
            loadMinimumSizes(s);
            Settings::settings().adopt(&*s.database);
            WorkspaceManager::adopt(&*s.database);
            s.reader.reset();
            WindowPlaces::attach(&*s.database);
            configurationLocked(s).load();
            handlers = s.storageRestoredHandlers;
        }
        Logger::info("Core: the database is free again; settings and workspaces are stored "
                     "from now on");
        for (const auto& handler : handlers) {
            handler();
        }
    });
}

void scheduleReopen(uint64_t generation) {
    platform::dispatch::MainQueue::asyncAfter(Core::kStoreReopenInterval, [generation] {
        std::string directory;
        {
            std::lock_guard lock(state().mutex);
            if (!state().initialized || state().generation != generation) {
                return;
            }
            directory = state().applicationSupportDirectory;
        }
        platform::dispatch::GlobalQueue::async(
            [generation, directory] { tryReopen(generation, directory); });
    });
}

void openDatabase(CoreState& s, const std::string& directory) {
    if (directory.empty()) {
        return;
    }
    std::string folderError;
    if (!makePrivateFolders(directory, folderError)) {
        Logger::error("Core: could not create " + directory + ": " + folderError +
                      "; settings are kept in memory only");
        reportMemoryOnly(s, "its folder " + directory + " cannot be created: " + folderError);
        return;
    }
    Database::Refusal refusal = Database::Refusal::none;
    std::string reason;
    s.database = openStore(directory, &refusal, &reason);
    if (s.database && s.database->readOnly()) {
        reportReadOnly(s, *s.database);
    }
    if (s.database && s.database->setAside()) {
        reportSetAside(s, databasePath(directory), *s.database->setAside());
    }
    if (!s.database) {
        if (refusal == Database::Refusal::busy) {
            s.refusalReason = "another program holds it";
            reportMemoryOnly(s, "another program holds " + databasePath(directory) +
                                    "; it is opened as soon as it is free");
            scheduleReopen(s.generation);
        } else if (refusal == Database::Refusal::unwritable) {
            s.refusalReason = "the disk refused to write it, it may be full";
            reportMemoryOnly(s, "the disk refused to write " + databasePath(directory) +
                                    ", it may be full; it is opened as soon as it can be written");
            scheduleReopen(s.generation);
        } else if (refusal == Database::Refusal::foreignLink) {
            s.refusalReason = reason;
            reportMemoryOnly(s, reason);
        } else {
            s.refusalReason = reason.empty() ? std::string("no reason was given") : reason;
            reportMemoryOnly(s, databasePath(directory) +
                                    " cannot be opened or created: " + s.refusalReason);
        }
        return;
    }
    s.sizesWriter.attach(&*s.database);
    loadMinimumSizes(s);
}

// Earlier versions made the data folder and its files readable by everyone (the umask's modes).
// They are narrowed to the user once; without a store that records it, at every start.
void narrowDataFoldersOnce(CoreState& s, const std::string& directory) {
    if (directory.empty()) {
        return;
    }
    const bool writable = s.database && !s.database->readOnly();
    if (writable) {
        for (const auto& [key, value] : s.database->readAll(kWorkspaceStateTable)) {
            if (key == kFoldersNarrowedKey) {
                return;
            }
        }
    }
    std::string failures = narrowToOwner(directory);
    const std::string logFailures =
        narrowToOwner((std::filesystem::path(directory) / "log").string());
    failures += (failures.empty() || logFailures.empty() ? "" : "; ") + logFailures;
    if (!failures.empty()) {
        Logger::warn("Core: could not make the data folder readable by this user alone (" +
                     failures + ")");
        return;
    }
    if (writable) {
        s.database->put(kWorkspaceStateTable, kFoldersNarrowedKey, "1");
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
        state().wallpapersFilled = false;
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
        s.generation += 1;
        s.pendingErrors.clear();
        std::error_code existsError;
        s.firstRun = !applicationSupportDirectory.empty() &&
                     !std::filesystem::exists(std::filesystem::path(applicationSupportDirectory) /
                                                  kDatabaseFileName,
                                              existsError);
        openDatabase(s, applicationSupportDirectory);
        narrowDataFoldersOnce(s, applicationSupportDirectory);
        Settings::settings().attach(s.database ? &*s.database : nullptr);
        if (!s.database && !applicationSupportDirectory.empty()) {
            // What the user chose is still what counts while the store waits to be opened (an
            // answered one-time question must not come back), and the saved workspaces are
            // still there to be seen, as far as the file can be read.
            s.reader = Database::openForReading(databasePath(applicationSupportDirectory),
                                                s.refusalReason);
            if (s.reader) {
                Settings::settings().showStored(*s.reader);
            }
        }
        WorkspaceManager::attach(s.database ? &*s.database : (s.reader ? &*s.reader : nullptr));
        WindowPlaces::attach(s.database ? &*s.database : nullptr);
        Core::messages().attach(s.database ? &*s.database : nullptr, applicationSupportDirectory);
        if (s.customLayout) {
            s.configuration.reset();
            s.customLayout = false;
        }
        configurationLocked(s).load();
    }
    Logger::info("Core: started, version " + version);
    // Browser adapters reach the core through this socket; the program works on without it. A
    // run kept off the person's session leaves the socket to the program on the real desktop,
    // which their browsers are meant to reach.
    if (platform::reachesThePersonsSession()) {
        BrowserAdapterServer::start();
    } else {
        Logger::info("BrowserAdapterServer: not served by a run on the simulated desktop");
    }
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
        WindowPlaces::detach();
        Core::messages().detach();
        Settings::settings().detach();
        configurationLocked(s).resetToDefaults();
        s.sizesWriter.detach();
        s.minimumSizes.clear();
        s.database.reset();
        s.reader.reset();
        s.refusalReason.clear();
        s.errorCallbacks.clear();
        s.pendingErrors.clear();
        s.storageRestoredHandlers.clear();
        s.generation += 1;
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
    std::vector<std::pair<std::string, bool>> pending;
    int id = 0;
    {
        std::lock_guard lock(state().mutex);
        id = state().nextErrorCallbackId++;
        state().errorCallbacks.push_back({id, callback, context});
        pending.swap(state().pendingErrors);
    }
    // What went wrong before anyone listened (the database at start) reaches the first one.
    for (const auto& [message, isFatal] : pending) {
        if (callback != nullptr) {
            callback(context, message.c_str(), isFatal);
        }
    }
    return id;
}

void Core::onStorageRestored(std::function<void()> handler) {
    std::lock_guard lock(state().mutex);
    state().storageRestoredHandlers.push_back(std::move(handler));
}

void Core::reportSystemError(const std::string& message, bool isFatal) {
    std::vector<CoreState::ErrorCallback> callbacks;
    {
        std::lock_guard lock(state().mutex);
        callbacks = state().errorCallbacks;
        if (callbacks.empty()) {
            state().pendingErrors.emplace_back(message, isFatal);
            return;
        }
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

std::string Core::wallPaperPath() {
    const std::string support = applicationSupportDirectory();
    if (support.empty()) {
        return {};
    }
    const std::string root = (std::filesystem::path(support) / kWallpaperFolderName).string();
    // A second caller waits for a running fill instead of reading a half-made tree.
    static std::mutex fillMutex;
    std::lock_guard fillLock(fillMutex);
    {
        std::lock_guard lock(state().mutex);
        if (state().wallpapersFilled) {
            return root;
        }
    }
    const auto result = SystemWallpapers::fill(root, SystemWallpapers::defaultSources());
    Logger::info("Core: wallpaper tree " + root + " holds " + std::to_string(result.linked) +
                 " installed wallpapers (" + std::to_string(result.thumbnailsMade) +
                 " new thumbnails)");
    std::lock_guard lock(state().mutex);
    state().wallpapersFilled = true;
    return root;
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
    s.sizesWriter.put(applicationIdentifier,
                      storedtext::dump({{"width", size.width()}, {"height", size.height()}}));
}

} // namespace qvncore
