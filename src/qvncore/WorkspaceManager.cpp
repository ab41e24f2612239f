#include "qvncore/WorkspaceManager.h"

#include "platform/Dispatch.h"
#include "qvncore/BrowserAdapterServer.h"
#include "qvncore/Database.h"
#include "qvncore/DesktopWallpaper.h"
#include "qvncore/Logger.h"
#include "qvncore/StoredText.h"

#include <QString>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>

namespace qvncore {

namespace {

const char* const kWorkspacesTable = WorkspaceManager::kSavedTable;
const char* const kSessionTable = "session";
const char* const kLastOpenedKey = "lastOpenedWorkspaceId";
constexpr int kAutoSaveSlot = 1;

// The columns of a stored workspace, after the first one ("position" in the saved list, "slot"
// in the session table).
const char* const kColumns = "id, name, tags, numTimesOpened, dateCreated, lastOpened, lastSaved, "
                             "arrangement, modified, settings, wallpaperPath, screenshot";
const std::vector<std::string> kColumnNames = {
    "id",        "name",        "tags",     "numTimesOpened", "dateCreated",   "lastOpened",
    "lastSaved", "arrangement", "modified", "settings",       "wallpaperPath", "screenshot"};

// The saved list is keyed by the workspace id, the session table by its slot.
std::string tableSchema(const char* table, const char* firstColumn, bool keyedByFirstColumn) {
    const std::string key = " PRIMARY KEY NOT NULL";
    return std::string("CREATE TABLE IF NOT EXISTS ") + table + " (" + firstColumn + " INTEGER" +
           (keyedByFirstColumn ? key : " NOT NULL") + ", id TEXT" +
           (keyedByFirstColumn ? " NOT NULL" : key) +
           ", name TEXT NOT NULL, tags TEXT NOT NULL, numTimesOpened INTEGER NOT NULL, "
           "dateCreated INTEGER NOT NULL, lastOpened INTEGER NOT NULL, lastSaved INTEGER NOT "
           "NULL, arrangement TEXT NOT NULL, modified INTEGER NOT NULL, settings TEXT NOT NULL, "
           "wallpaperPath TEXT NOT NULL, screenshot BLOB)";
}

// How long the session writer waits before it tries again when another program held the
// database locked.
constexpr double kSessionRetryDelay = 1.0;

struct ManagerState {
    std::recursive_mutex mutex;
    bool attached = false;
    Database* database = nullptr;
    // Counts the attachments, so a session write queued for an earlier one does nothing.
    uint64_t generation = 0;
    // Counts the changes of the current workspace; `writtenVersion` is the last one on disk.
    // Read by the session writer inside its transaction, hence atomic.
    std::atomic<uint64_t> sessionVersion{0};
    uint64_t writtenVersion = 0;
    bool writerScheduled = false;
    bool writerActive = false;
    // The session writer has said that it waits for another program's lock.
    bool sessionWaitLogged = false;
    std::condition_variable_any writerDone;
    // In the order of first saving; `positions` runs parallel to it.
    std::vector<Workspace> saved;
    std::vector<int64_t> positions;
    Workspace current;
    std::optional<Workspace> autoSaved;
    // This run has made a session its own: picked the previous one up, opened or saved a
    // workspace, or started afresh. Until then the previous run's session is all the user has
    // of it, and edits of the stand-in that start-up begins with must not be written over it.
    bool sessionTaken = false;
    std::string lastOpenedId;
};

ManagerState& state() {
    static ManagerState* s = new ManagerState();
    return *s;
}

TimePoint now() {
    const double seconds = platform::dispatch::now();
    return TimePoint(std::chrono::microseconds(static_cast<int64_t>(std::llround(seconds * 1e6))));
}

std::string newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

Workspace freshWorkspace() {
    Workspace workspace;
    workspace.id = newId();
    return workspace;
}

void repairRecord(Workspace& workspace) {
    workspace.name = repairUtf8(workspace.name);
    for (auto& tag : workspace.tags) {
        tag = repairUtf8(tag);
    }
}

int64_t micros(TimePoint time) {
    return time.time_since_epoch().count();
}

std::string encodeTags(const std::vector<std::string>& tags) {
    return storedtext::dump(nlohmann::json(tags));
}

std::string encodeArrangement(const std::vector<Panel>& panels) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& panel : panels) {
        nlohmann::json entry = {panel.x(), panel.y(), panel.width(), panel.height(), panel.name()};
        // Only a panel that held windows has the sixth element, so a record of one that held
        // none reads as before.
        if (!panel.windows().empty()) {
            nlohmann::json windows = nlohmann::json::array();
            for (const auto& window : panel.windows()) {
                windows.push_back(
                    {window.number, window.bundleIdentifier, window.title, window.session});
            }
            entry.push_back(std::move(windows));
        }
        list.push_back(std::move(entry));
    }
    return storedtext::dump(list);
}

std::string encodeSettings(const WorkspaceConfiguration& configuration) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [setting, text] : configuration.values()) {
        object[std::to_string(static_cast<int32_t>(setting))] = text;
    }
    return storedtext::dump(object);
}

// The windows of a stored panel: [number, bundle identifier, title, session] (records written
// before titles and sessions were kept have the first two only); none when the list does not
// hold what was written there.
std::optional<std::vector<PanelWindow>> readPanelWindows(const nlohmann::json& list) {
    if (!list.is_array()) {
        return std::nullopt;
    }
    std::vector<PanelWindow> windows;
    for (const auto& window : list) {
        if (!window.is_array() || (window.size() != 2 && window.size() != 4) ||
            !window[0].is_number_unsigned() || !window[1].is_string() ||
            window[0].get<uint64_t>() > std::numeric_limits<uint32_t>::max()) {
            return std::nullopt;
        }
        PanelWindow& read = windows.emplace_back();
        read.number = static_cast<uint32_t>(window[0].get<uint64_t>());
        read.bundleIdentifier = window[1].get<std::string>();
        if (window.size() == 4) {
            if (!window[2].is_string() || !window[3].is_string()) {
                return std::nullopt;
            }
            read.title = window[2].get<std::string>();
            read.session = window[3].get<std::string>();
        }
    }
    return windows;
}

// The workspace in the row's columns from `first` on (in kColumns order); none when a column
// does not hold what was written there.
std::optional<Workspace> readWorkspace(sqlite3_stmt* statement, int first) {
    Workspace workspace;
    workspace.id = columnText(statement, first);
    workspace.name = columnText(statement, first + 1);
    const auto tags = nlohmann::json::parse(columnText(statement, first + 2), nullptr, false);
    const auto arrangement =
        nlohmann::json::parse(columnText(statement, first + 7), nullptr, false);
    const auto settings = nlohmann::json::parse(columnText(statement, first + 9), nullptr, false);
    if (workspace.id.empty() || !tags.is_array() || !arrangement.is_array() ||
        !settings.is_object()) {
        return std::nullopt;
    }
    for (const auto& tag : tags) {
        if (!tag.is_string()) {
            return std::nullopt;
        }
        workspace.tags.push_back(tag.get<std::string>());
    }
    workspace.numTimesOpened = sqlite3_column_int(statement, first + 3);
    workspace.dateCreated =
        TimePoint(std::chrono::microseconds(sqlite3_column_int64(statement, first + 4)));
    workspace.lastOpened =
        TimePoint(std::chrono::microseconds(sqlite3_column_int64(statement, first + 5)));
    workspace.lastSaved =
        TimePoint(std::chrono::microseconds(sqlite3_column_int64(statement, first + 6)));
    for (const auto& panel : arrangement) {
        if (!panel.is_array() || panel.size() < 5 || panel.size() > 6 || !panel[4].is_string()) {
            return std::nullopt;
        }
        for (int i = 0; i < 4; ++i) {
            if (!panel[i].is_number_integer()) {
                return std::nullopt;
            }
        }
        Panel& stored = workspace.arrangement.emplace_back(panel[0].get<int>(), panel[1].get<int>(),
                                                           panel[2].get<int>(), panel[3].get<int>(),
                                                           panel[4].get<std::string>());
        if (panel.size() == 6) {
            auto windows = readPanelWindows(panel[5]);
            if (!windows) {
                return std::nullopt;
            }
            stored.setWindows(std::move(*windows));
        }
    }
    for (const auto& [key, value] : settings.items()) {
        if (!value.is_string()) {
            return std::nullopt;
        }
        try {
            workspace.configuration().setSetting(static_cast<WorkspaceSetting>(std::stoi(key)),
                                                 value.get<std::string>());
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    workspace.setWallpaperPath(columnText(statement, first + 10));
    if (sqlite3_column_type(statement, first + 11) != SQLITE_NULL) {
        const auto* bytes =
            static_cast<const unsigned char*>(sqlite3_column_blob(statement, first + 11));
        const int size = sqlite3_column_bytes(statement, first + 11);
        workspace.setScreenshot(Screenshot::fromEncoded(
            bytes && size > 0 ? std::vector<unsigned char>(bytes, bytes + size)
                              : std::vector<unsigned char>()));
    }
    // Setting the wallpaper above marked it; the stored flag is what counts.
    workspace.modified = sqlite3_column_int(statement, first + 8) != 0;
    return workspace;
}

// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
            statement_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }

    bool text(int index, const std::string& value) {
        return sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }
    bool integer(int index, int64_t value) {
        return sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
    }
    bool done() { return sqlite3_step(statement_) == SQLITE_DONE; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// Updates the row of the same key in the columns this version knows (a newer version's own
// columns keep their values), or inserts one.
bool writeWorkspace(sqlite3* db, const char* table, const char* firstColumn, const char* key,
                    int64_t first, const Workspace& workspace) {
    std::vector<std::string> columns = {firstColumn};
    columns.insert(columns.end(), kColumnNames.begin(), kColumnNames.end());
    Statement insert(db, upsertStatement(table, columns, key));
    if (!insert) {
        return false;
    }
    bool ok = insert.integer(1, first) && insert.text(2, workspace.id) &&
              insert.text(3, workspace.name) && insert.text(4, encodeTags(workspace.tags)) &&
              insert.integer(5, workspace.numTimesOpened) &&
              insert.integer(6, micros(workspace.dateCreated)) &&
              insert.integer(7, micros(workspace.lastOpened)) &&
              insert.integer(8, micros(workspace.lastSaved)) &&
              insert.text(9, encodeArrangement(workspace.arrangement)) &&
              insert.integer(10, workspace.modified ? 1 : 0) &&
              insert.text(11, encodeSettings(workspace.configuration())) &&
              insert.text(12, workspace.wallpaperPath());
    if (ok) {
        const auto screenshot = workspace.getScreenshot();
        ok = screenshot ? sqlite3_bind_blob(insert.get(), 13, screenshot->encoded().data(),
                                            static_cast<int>(screenshot->encoded().size()),
                                            SQLITE_TRANSIENT) == SQLITE_OK
                        : sqlite3_bind_null(insert.get(), 13) == SQLITE_OK;
    }
    return ok && insert.done();
}

bool writeSaved(sqlite3* db, int64_t position, const Workspace& workspace) {
    return writeWorkspace(db, kWorkspacesTable, "position", "id", position, workspace);
}

bool writeSession(sqlite3* db, const Workspace& workspace) {
    return writeWorkspace(db, kSessionTable, "slot", "slot", kAutoSaveSlot, workspace);
}

bool writeLastOpened(sqlite3* db, const std::string& id) {
    Statement put(db, keyValueUpsert("workspaceState"));
    return put && put.text(1, kLastOpenedKey) && put.text(2, id) && put.done();
}

// A database opened for reading only (its file or folder cannot be written) is read at start
// like any other and written like none: its workspaces are offered, changes stay in memory.
bool writableLocked(const ManagerState& s) {
    return s.database != nullptr && !s.database->readOnly();
}

// Runs the writes in one transaction; without a database that can be written there is nothing
// to write and the change is kept for this run only.
//
// Any of these writes may write the session: a session write queued before it must not land
// after it, so it counts as a change that the queued one checks for.
void scheduleSessionWriteLocked(ManagerState& s);

//
// With `busy`, the writes wait for no lock: when another program holds the database they are
// not made, and `busy` says so (the caller tries again later, off its thread's time).
// With `failure`, a failure that is not a lock is described there instead of logged.
bool persist(ManagerState& s, const std::string& what, const std::function<bool(sqlite3*)>& body,
             bool* busy, bool writesSession = true, std::string* failure = nullptr) {
    if (busy) {
        *busy = false;
    }
    if (!writableLocked(s)) {
        return true;
    }
    auto write = [&] {
        return busy ? s.database->tryTransaction(what, body, *busy, failure)
                    : s.database->transaction(what, body, nullptr, failure);
    };
    if (!writesSession) {
        return write();
    }
    const uint64_t version = s.sessionVersion.fetch_add(1) + 1;
    if (write()) {
        s.writtenVersion = version;
        return true;
    }
    return false;
}

// Saved workspaces exist only in the database: without one a save is a failure, never a
// success that quietly ends with the run.
bool canStoreLocked(const ManagerState& s, const std::string& what) {
    if (s.attached && !s.database) {
        Logger::error("Core: could not " + what +
                      ": the database could not be opened, nothing reaches the disk");
        return false;
    }
    if (s.attached && s.database->readOnly()) {
        Logger::error("Core: could not " + what + ": the database cannot be written (" +
                      s.database->readOnlyReason() + "), nothing reaches the disk");
        return false;
    }
    return true;
}

// Nothing of the user's: a fresh workspace as a run that never got further leaves it.
bool holdsNothing(const Workspace& workspace) {
    return workspace.name.empty() && workspace.tags.empty() && workspace.arrangement.empty() &&
           workspace.configuration().values().empty() && workspace.wallpaperPath().empty() &&
           !workspace.getScreenshot();
}

// A quit in the first seconds of a run, before start-up has put a session on the desktop, must
// leave the previous run's session as it was, so that it can still be continued.
bool keepsPreviousSessionLocked(const ManagerState& s) {
    return s.autoSaved.has_value() && !s.sessionTaken && !holdsNothing(*s.autoSaved);
}

void runSessionWriter(uint64_t generation);

void scheduleSessionWriteLocked(ManagerState& s) {
    if (s.writerScheduled || !s.attached || !writableLocked(s) || keepsPreviousSessionLocked(s)) {
        return;
    }
    s.writerScheduled = true;
    const uint64_t generation = s.generation;
    platform::dispatch::GlobalQueue::async([generation] { runSessionWriter(generation); });
}

// Writes the latest current workspace as the session, off the main thread: when another
// program holds the database, the wait and the retries happen here, never in the caller.
void runSessionWriter(uint64_t generation) {
    ManagerState& s = state();
    std::unique_lock lock(s.mutex);
    if (!s.attached || s.generation != generation || !writableLocked(s) ||
        keepsPreviousSessionLocked(s)) {
        if (s.generation == generation) {
            s.writerScheduled = false;
        }
        return;
    }
    const uint64_t version = s.sessionVersion.load();
    if (version == s.writtenVersion) {
        s.writerScheduled = false;
        return;
    }
    const Workspace snapshot = s.current;
    Database* database = s.database;
    s.writerActive = true;
    lock.unlock();

    bool superseded = false;
    bool busy = false;
    // Waits for no other program's lock: a connection held through it would hold up every other
    // write of this program too. The retries below do that waiting. This program's own writes
    // are waited for: they take milliseconds, and a retry a second later loses the session's
    // latest change to a crash in that second.
    const bool ok = database->tryTransaction(
        "auto-save the session",
        [&](sqlite3* db) {
            // A later write of the session got there first: this snapshot is older.
            if (s.sessionVersion.load() != version) {
                superseded = true;
                return true;
            }
            return writeSession(db, snapshot);
        },
        busy, nullptr, Database::kOwnWritesWaitOffThread);

    lock.lock();
    s.writerActive = false;
    s.writerDone.notify_all();
    if (ok && !superseded) {
        s.writtenVersion = std::max(s.writtenVersion, version);
    }
    if (superseded || (ok && s.sessionVersion.load() != s.writtenVersion)) {
        // Changed meanwhile: write the newer state.
        platform::dispatch::GlobalQueue::async([generation] { runSessionWriter(generation); });
        return;
    }
    if (!ok && busy) {
        // Kept in memory and written once the other program lets go.
        if (!s.sessionWaitLogged) {
            s.sessionWaitLogged = true;
            Logger::warn("Core: the database is busy (another program may hold it locked); "
                         "the session is written once it is free");
        }
        platform::dispatch::MainQueue::asyncAfter(kSessionRetryDelay, [generation] {
            platform::dispatch::GlobalQueue::async([generation] { runSessionWriter(generation); });
        });
        return;
    }
    if (ok) {
        s.sessionWaitLogged = false;
    }
    s.writerScheduled = false;
}

std::optional<size_t> indexOf(const ManagerState& s, const std::string& id) {
    for (size_t i = 0; i < s.saved.size(); ++i) {
        if (s.saved[i].id == id) {
            return i;
        }
    }
    return std::nullopt;
}

int64_t nextPosition(const ManagerState& s) {
    return s.positions.empty() ? 1 : *std::max_element(s.positions.begin(), s.positions.end()) + 1;
}

void waitForSessionWriterLocked(ManagerState& s, std::unique_lock<std::recursive_mutex>& lock) {
    s.writerDone.wait(lock, [&] { return !s.writerActive; });
}

// The last write of the session, at exit. Once this run's session is written, the previous
// run's is gone from the store. A store another program holds must not keep the program from
// quitting for long: after a short wait the session stays as it was last written.
bool autoSaveAtExitLocked(ManagerState& s) {
    if (keepsPreviousSessionLocked(s)) {
        Logger::info("Core: this run took no session of its own; the previous session is kept");
        return true;
    }
    return s.database->transactionAtExit("auto-save the session",
                                         [&](sqlite3* db) { return writeSession(db, s.current); });
}

// A workspace that becomes current brings its wallpaper to the desktop; one without a
// wallpaper leaves the desktop's as it is.
void applyWallpaperOf(const Workspace& workspace) {
    if (!workspace.wallpaperPath().empty()) {
        DesktopWallpaper::applyInBackground(workspace.wallpaperPath());
    }
}

// Makes a fresh workspace current. False when the session could not be written.
bool startFreshLocked(ManagerState& s, const std::string& what, bool* busy) {
    Workspace fresh = freshWorkspace();
    if (!persist(
            s, what, [&](sqlite3* db) { return writeSession(db, fresh); }, busy)) {
        return false;
    }
    s.current = std::move(fresh);
    s.sessionTaken = true;
    return true;
}

bool openLocked(ManagerState& s, size_t index, bool* busy) {
    Workspace opened = s.saved[index];
    opened.numTimesOpened += 1;
    opened.lastOpened = now();
    const bool ok = persist(
        s, "open the workspace " + opened.id,
        [&](sqlite3* db) {
            return writeSaved(db, s.positions[index], opened) && writeSession(db, opened) &&
                   writeLastOpened(db, opened.id);
        },
        busy);
    if (!ok) {
        return false;
    }
    s.saved[index] = opened;
    s.current = opened;
    s.sessionTaken = true;
    s.lastOpenedId = opened.id;
    applyWallpaperOf(s.current);
    return true;
}

// Stores `workspace` as a saved workspace (appended when its id is new) and makes it current.
bool storeLocked(ManagerState& s, Workspace workspace, const std::string& what, bool* busy,
                 std::string* failure = nullptr) {
    if (!canStoreLocked(s, what)) {
        return false;
    }
    const TimePoint time = now();
    workspace.lastSaved = time;
    if (micros(workspace.dateCreated) == 0) {
        workspace.dateCreated = time;
    }
    // A workspace saved for the first time becomes the open one: it counts as opened then, so
    // its opening date and its count tell the same story.
    if (micros(workspace.lastOpened) == 0) {
        workspace.lastOpened = time;
        workspace.numTimesOpened = std::max(workspace.numTimesOpened, 1);
    }
    workspace.modified = false;
    repairRecord(workspace);
    const auto index = indexOf(s, workspace.id);
    const int64_t position = index ? s.positions[*index] : nextPosition(s);
    const bool ok = persist(
        s, what,
        [&](sqlite3* db) {
            return writeSaved(db, position, workspace) && writeSession(db, workspace) &&
                   writeLastOpened(db, workspace.id);
        },
        busy, true, failure);
    if (!ok) {
        return false;
    }
    if (index) {
        s.saved[*index] = workspace;
    } else {
        s.saved.push_back(workspace);
        s.positions.push_back(position);
    }
    s.current = std::move(workspace);
    s.sessionTaken = true;
    s.lastOpenedId = s.current.id;
    return true;
}

std::optional<Screenshot> grabDesktop() {
    Screenshot screenshot;
    if (!screenshot.grab()) {
        return std::nullopt;
    }
    return screenshot;
}

void loadLocked(ManagerState& s) {
    s.database->read([&](sqlite3* db) {
        Statement select(db, std::string("SELECT position, ") + kColumns + " FROM " +
                                 kWorkspacesTable + " ORDER BY position, rowid");
        while (select && sqlite3_step(select.get()) == SQLITE_ROW) {
            if (auto workspace = readWorkspace(select.get(), 1)) {
                s.positions.push_back(sqlite3_column_int64(select.get(), 0));
                s.saved.push_back(std::move(*workspace));
            } else {
                Logger::warn("Core: ignoring an unreadable saved workspace " +
                             columnText(select.get(), 1));
            }
        }
        Statement session(db, std::string("SELECT ") + kColumns + " FROM " + kSessionTable +
                                  " WHERE slot = " + std::to_string(kAutoSaveSlot));
        if (session && sqlite3_step(session.get()) == SQLITE_ROW) {
            s.autoSaved = readWorkspace(session.get(), 0);
            if (!s.autoSaved) {
                Logger::warn("Core: ignoring the unreadable auto-saved session");
            }
        }
    });
    for (const auto& [key, value] : s.database->readAll("workspaceState")) {
        if (key == kLastOpenedKey) {
            s.lastOpenedId = value;
        }
    }
}

} // namespace

std::string repairUtf8(const std::string& text) {
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    const QByteArray repaired = QString::fromUtf8(bytes).toUtf8();
    return std::string(repaired.constData(), static_cast<size_t>(repaired.size()));
}

std::string normalizedKey(const std::string& text) {
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    const QByteArray key =
        QString::fromUtf8(bytes).normalized(QString::NormalizationForm_C).toUtf8();
    return std::string(key.constData(), static_cast<size_t>(key.size()));
}

bool Workspace::saveMetadata(bool* busy) const {
    return WorkspaceManager::saveMetadata(*this, busy);
}

std::string Workspace::timePointToString(TimePoint time) {
    const int64_t us = micros(time);
    if (us == 0) {
        return {};
    }
    int64_t seconds = us / 1000000;
    int64_t rest = us % 1000000;
    if (rest < 0) {
        rest += 1000000;
        seconds -= 1;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!gmtime_r(&t, &parts)) {
        return {};
    }
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    char millis[16];
    std::snprintf(millis, sizeof millis, ".%03d+0000", static_cast<int>(rest / 1000));
    return std::string(text, length) + millis;
}

std::vector<std::string> WorkspaceManager::schema() {
    return {tableSchema(kWorkspacesTable, "position", false),
            tableSchema(kSessionTable, "slot", true)};
}

void WorkspaceManager::attach(Database* database) {
    ManagerState& s = state();
    std::unique_lock lock(s.mutex);
    waitForSessionWriterLocked(s, lock);
    s.generation += 1;
    s.writerScheduled = false;
    s.writtenVersion = s.sessionVersion.load();
    s.attached = true;
    s.database = database;
    s.saved.clear();
    s.positions.clear();
    s.autoSaved.reset();
    s.sessionTaken = false;
    s.lastOpenedId.clear();
    s.current = freshWorkspace();
    if (database) {
        loadLocked(s);
    }
}

void WorkspaceManager::adopt(Database* database) {
    ManagerState& s = state();
    std::unique_lock lock(s.mutex);
    // The store read while it could not be opened gives way to the one that now can be.
    if (!s.attached || writableLocked(s) || !database) {
        return;
    }
    s.database = database;
    s.saved.clear();
    s.positions.clear();
    s.autoSaved.reset();
    s.lastOpenedId.clear();
    loadLocked(s);
    // This run's current workspace stays; written when it changed since the start.
    if (s.sessionVersion.load() != s.writtenVersion) {
        scheduleSessionWriteLocked(s);
    }
}

bool WorkspaceManager::isStored() {
    std::lock_guard lock(state().mutex);
    return writableLocked(state());
}

void WorkspaceManager::detach() {
    ManagerState& s = state();
    std::unique_lock lock(s.mutex);
    waitForSessionWriterLocked(s, lock);
    s.generation += 1;
    s.writerScheduled = false;
    if (s.attached && writableLocked(s)) {
        autoSaveAtExitLocked(s);
    }
    s.attached = false;
    s.database = nullptr;
    s.saved.clear();
    s.positions.clear();
    s.autoSaved.reset();
    s.lastOpenedId.clear();
    s.current = Workspace();
}

bool WorkspaceManager::browserConnected(const std::string& key) {
    return BrowserAdapterServer::isBrowserConnected(key);
}

bool WorkspaceManager::hasCurrentWorkspace() {
    std::lock_guard lock(state().mutex);
    return state().attached;
}

Workspace WorkspaceManager::currentWorkspace() {
    std::lock_guard lock(state().mutex);
    return state().current;
}

std::string WorkspaceManager::currentWorkspaceName() {
    std::lock_guard lock(state().mutex);
    return state().attached ? state().current.name : std::string();
}

void WorkspaceManager::updateCurrentWorkspace(const std::function<void(Workspace&)>& edit) {
    ManagerState& s = state();
    std::lock_guard lock(s.mutex);
    Workspace edited = s.current;
    edit(edited);
    repairRecord(edited);
    // The id is the workspace's identity; an edit cannot make it another one.
    edited.id = s.current.id;
    const bool changed = edited.name != s.current.name || edited.tags != s.current.tags ||
                         edited.arrangement != s.current.arrangement ||
                         edited.configuration().values() != s.current.configuration().values() ||
                         edited.wallpaperPath() != s.current.wallpaperPath() ||
                         edited.modified != s.current.modified;
    const bool wallpaperChanged = edited.wallpaperPath() != s.current.wallpaperPath();
    s.current = std::move(edited);
    if (changed && s.attached) {
        s.sessionVersion.fetch_add(1);
        scheduleSessionWriteLocked(s);
    }
    if (wallpaperChanged && s.attached) {
        applyWallpaperOf(s.current);
    }
}

bool WorkspaceManager::setWallpaperPath(const std::string& path) {
    ManagerState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.attached) {
        return false;
    }
    if (s.current.wallpaperPath() != path) {
        s.current.setWallpaperPath(path);
        // Written like every other edit of the current workspace: off the caller's thread, so
        // a store another program holds never stalls the gallery.
        s.sessionVersion.fetch_add(1);
        scheduleSessionWriteLocked(s);
    }
    // Applied also when unchanged: the desktop may have been given another picture since.
    if (!path.empty()) {
        DesktopWallpaper::applyInBackground(path);
    }
    return true;
}

bool WorkspaceManager::updateCurrentWorkspace(const std::string& id,
                                              const std::function<void(Workspace&)>& edit) {
    ManagerState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.current.id != id) {
        Logger::info("Core: an edit for the workspace " + id +
                     " came after it stopped being the current one; it is not applied");
        return false;
    }
    updateCurrentWorkspace(edit);
    return true;
}

Validation WorkspaceManager::save(bool* busy) {
    // The capture comes first, outside the lock: it may take a while.
    const auto screenshot = grabDesktop();
    ManagerState& s = state();
    std::lock_guard lock(s.mutex);
    Validation validation;
    for (const auto& [setting, text] : s.current.configuration().values()) {
        const std::string error = s.current.configuration().validate(setting);
        if (!error.empty()) {
            validation.emplace(setting, error);
        }
    }
    if (!validation.empty()) {
        return validation;
    }
    if (s.attached && !s.database) {
        canStoreLocked(s, "save the workspace " + s.current.id);
        return Validation(WorkspaceSetting::storage,
                          "The workspace was not saved: the database could not be opened, so "
                          "nothing can be written to the disk. See the log for the reason.");
    }
    if (s.attached && s.database->readOnly()) {
        canStoreLocked(s, "save the workspace " + s.current.id);
        return Validation(WorkspaceSetting::storage,
                          "The workspace was not saved: the database " + s.database->path() +
                              " can be read but not written (" + s.database->readOnlyReason() +
                              "), so nothing can be written to the disk.");
    }
    Workspace workspace = s.current;
    if (screenshot) {
        workspace.setScreenshot(screenshot);
    }
    const std::string what = "save the workspace " + s.current.id;
    std::string failure;
    if (!storeLocked(s, std::move(workspace), what, busy, &failure)) {
        if (busy && *busy) {
            return Validation(WorkspaceSetting::storage,
                              "The workspace was not saved: another program kept the database "
                              "locked. Try again once it has finished with it.");
        }
        if (!failure.empty()) {
            // SQLite's words name the cause (a full disk, a file made read-only meanwhile).
            Logger::error("Core: could not " + what + " in " + s.database->path() + ": " + failure);
            return Validation(WorkspaceSetting::storage,
                              "The workspace could not be written to the database " +
                                  s.database->path() + " (" + failure + ").");
        }
        return Validation(WorkspaceSetting::storage,
                          "The workspace could not be written to the database. See the log for "
                          "the reason.");
    }
    return {};
}

bool WorkspaceManager::saveAs(const std::string& name, bool copy, bool* busy) {
    const auto screenshot = grabDesktop();
    ManagerState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.attached) {
        return false;
    }
    Workspace workspace = s.current;
    workspace.name = name;
    if (copy) {
        workspace.id = newId();
        workspace.numTimesOpened = 0;
        workspace.dateCreated = TimePoint{};
        workspace.lastOpened = TimePoint{};
    }
    if (screenshot) {
        workspace.setScreenshot(screenshot);
    }
    return storeLocked(s, std::move(workspace), "save the workspace under a new name", busy);
}

bool WorkspaceManager::clearSession(bool* busy) {
    ManagerState& s = state();
    std::lock_guard lock(s.mutex);
    return s.attached && startFreshLocked(s, "clear the session", busy);
}

bool WorkspaceManager::newSession(bool* busy) {
    ManagerState& s = state();
    std::lock_guard lock(s.mutex);
    return s.attached && startFreshLocked(s, "start a new session", busy);
}

bool WorkspaceManager::openSavedWorkspace(const std::string& id, bool* busy) {
    ManagerState& s = state();
    std::lock_guard lock(s.mutex);
    const auto index = indexOf(s, id);
    if (!index) {
        Logger::error("Core: there is no saved workspace " + id + " to open");
        return false;
    }
    return openLocked(s, *index, busy);
}

namespace {

// The index a step of `direction` (+1 or -1) reaches from the current workspace; none at the
// ends of the list.
std::optional<size_t> stepTarget(const ManagerState& s, int direction) {
    if (s.saved.empty()) {
        return std::nullopt;
    }
    const auto index = indexOf(s, s.current.id);
    if (!index) {
        return direction > 0 ? 0 : s.saved.size() - 1;
    }
    if (direction > 0) {
        return *index + 1 < s.saved.size() ? std::optional<size_t>(*index + 1) : std::nullopt;
    }
    return *index > 0 ? std::optional<size_t>(*index - 1) : std::nullopt;
}

bool step(int direction, bool* busy) {
    ManagerState& s = state();
    std::lock_guard lock(s.mutex);
    const auto target = stepTarget(s, direction);
    return target && openLocked(s, *target, busy);
}

} // namespace

bool WorkspaceManager::nextWorkspace(bool* busy) {
    return step(+1, busy);
}

bool WorkspaceManager::previousWorkspace(bool* busy) {
    return step(-1, busy);
}

bool WorkspaceManager::canGoNext() {
    std::lock_guard lock(state().mutex);
    return stepTarget(state(), +1).has_value();
}

bool WorkspaceManager::canGoPrevious() {
    std::lock_guard lock(state().mutex);
    return stepTarget(state(), -1).has_value();
}

bool WorkspaceManager::deleteWorkspace(const std::string& id, bool* busy) {
    ManagerState& s = state();
    std::lock_guard lock(s.mutex);
    const auto index = indexOf(s, id);
    if (!index) {
        return false;
    }
    const bool wasCurrent = s.current.id == id;
    const bool wasLastOpened = s.lastOpenedId == id;
    Workspace fresh = freshWorkspace();
    const bool ok = persist(
        s, "delete the workspace " + id,
        [&](sqlite3* db) {
            Statement remove(db, std::string("DELETE FROM ") + kWorkspacesTable + " WHERE id = ?1");
            bool done = remove && remove.text(1, id) && remove.done();
            if (done && wasLastOpened) {
                done = writeLastOpened(db, "");
            }
            if (done && wasCurrent) {
                done = writeSession(db, fresh);
            }
            return done;
        },
        busy, wasCurrent);
    if (!ok) {
        return false;
    }
    s.saved.erase(s.saved.begin() + static_cast<std::ptrdiff_t>(*index));
    s.positions.erase(s.positions.begin() + static_cast<std::ptrdiff_t>(*index));
    if (wasLastOpened) {
        s.lastOpenedId.clear();
    }
    if (wasCurrent) {
        s.current = std::move(fresh);
        s.sessionTaken = true;
    }
    return true;
}

std::optional<Workspace> WorkspaceManager::getWorkspace(const std::string& id) {
    ManagerState& s = state();
    std::lock_guard lock(s.mutex);
    const auto index = indexOf(s, id);
    if (!index) {
        return std::nullopt;
    }
    return s.saved[*index];
}

bool WorkspaceManager::saveMetadata(const Workspace& workspace, bool* busy) {
    ManagerState& s = state();
    std::lock_guard lock(s.mutex);
    const auto index = indexOf(s, workspace.id);
    if (!index || !canStoreLocked(s, "save the name and tags of " + workspace.id)) {
        return false;
    }
    Workspace updated = s.saved[*index];
    updated.name = workspace.name;
    updated.tags = workspace.tags;
    updated.lastSaved = now();
    repairRecord(updated);
    const bool isCurrent = s.current.id == workspace.id;
    Workspace current = s.current;
    if (isCurrent) {
        current.name = updated.name;
        current.tags = updated.tags;
    }
    const bool ok = persist(
        s, "save the name and tags of " + workspace.id,
        [&](sqlite3* db) {
            return writeSaved(db, s.positions[*index], updated) &&
                   (!isCurrent || writeSession(db, current));
        },
        busy, isCurrent);
    if (!ok) {
        return false;
    }
    s.saved[*index] = std::move(updated);
    s.current = std::move(current);
    return true;
}

std::vector<std::string> WorkspaceManager::savedWorkspaceNames() {
    std::lock_guard lock(state().mutex);
    std::vector<std::string> names;
    for (const auto& workspace : state().saved) {
        names.push_back(workspace.name);
    }
    return names;
}

int32_t WorkspaceManager::workspacesCount() {
    std::lock_guard lock(state().mutex);
    return static_cast<int32_t>(state().saved.size());
}

std::optional<Workspace> WorkspaceManager::workspaceAt(int32_t index) {
    std::lock_guard lock(state().mutex);
    if (index < 0 || static_cast<size_t>(index) >= state().saved.size()) {
        return std::nullopt;
    }
    return state().saved[static_cast<size_t>(index)];
}

std::vector<std::pair<std::string, int32_t>> WorkspaceManager::tagUsage() {
    std::lock_guard lock(state().mutex);
    std::vector<std::pair<std::string, int32_t>> usage;
    std::map<std::string, size_t> positionsByKey;
    for (const auto& workspace : state().saved) {
        std::map<std::string, bool> counted;
        for (const auto& tag : workspace.tags) {
            const std::string key = normalizedKey(tag);
            if (counted[key]) {
                continue;
            }
            counted[key] = true;
            auto [it, inserted] = positionsByKey.emplace(key, usage.size());
            if (inserted) {
                usage.emplace_back(tag, 0);
            }
            usage[it->second].second += 1;
        }
    }
    std::stable_sort(usage.begin(), usage.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return usage;
}

std::string WorkspaceManager::lastOpenedWorkspaceId() {
    std::lock_guard lock(state().mutex);
    return state().lastOpenedId;
}

bool WorkspaceManager::saveCurrentScreenshot(bool* busy) {
    const auto screenshot = grabDesktop();
    if (!screenshot) {
        Logger::warn("Core: could not take a screenshot of the desktop");
        return false;
    }
    ManagerState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.attached) {
        return false;
    }
    Workspace current = s.current;
    current.setScreenshot(screenshot);
    const auto index = indexOf(s, current.id);
    std::optional<Workspace> saved;
    if (index) {
        saved = s.saved[*index];
        saved->setScreenshot(screenshot);
    }
    const bool ok = persist(
        s, "store the screenshot of " + current.id,
        [&](sqlite3* db) {
            return writeSession(db, current) &&
                   (!saved || writeSaved(db, s.positions[*index], *saved));
        },
        busy);
    if (!ok) {
        return false;
    }
    s.current = std::move(current);
    if (saved) {
        s.saved[*index] = std::move(*saved);
    }
    return true;
}

std::optional<Workspace> WorkspaceManager::autoSavedWorkspace() {
    std::lock_guard lock(state().mutex);
    return state().autoSaved;
}

namespace {

// The session written at exit is this run's, an unsaved workspace that holds something.
bool sessionWantsPictureLocked(const ManagerState& s) {
    return s.attached && writableLocked(s) && !keepsPreviousSessionLocked(s) &&
           !indexOf(s, s.current.id) && !holdsNothing(s.current);
}

} // namespace

bool WorkspaceManager::pictureSessionAtQuit() {
    ManagerState& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!sessionWantsPictureLocked(s)) {
            return false;
        }
    }
    // Taken outside the lock: other threads read the current workspace meanwhile.
    const auto screenshot = grabDesktop();
    if (!screenshot) {
        Logger::warn("Core: could not take a picture of the desktop for the session");
        return false;
    }
    std::lock_guard lock(s.mutex);
    if (!sessionWantsPictureLocked(s)) {
        return false;
    }
    s.current.setScreenshot(screenshot);
    return true;
}

bool WorkspaceManager::pickUpWhereYouLeftOff() {
    ManagerState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.attached || !s.autoSaved) {
        return false;
    }
    s.current = *s.autoSaved;
    s.sessionTaken = true;
    applyWallpaperOf(s.current);
    return true;
}

} // namespace qvncore
