#include "qvncore/Database.h"

#include "platform/BlockingWait.h"
#include "platform/Dispatch.h"
#include "qvncore/Logger.h"
#include "qvncore/TablePages.h"

#include <QUrl>

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace qvncore {

namespace {

namespace fs = std::filesystem;

std::atomic<int> busyTimeoutMilliseconds{10000};

// Why a file could not be used: only a damaged one is moved aside.
enum class OpenFailure {
    none,
    damaged,
    busy,
    unwritable,
    readOnly,
    other,
};

OpenFailure classify(int code) {
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return OpenFailure::damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return OpenFailure::busy;
    case SQLITE_FULL:
    case SQLITE_IOERR:
        return OpenFailure::unwritable;
    case SQLITE_READONLY:
        return OpenFailure::readOnly;
    default:
        return OpenFailure::other;
    }
}

std::string keyValueTable(const std::string& table) {
    return "CREATE TABLE IF NOT EXISTS \"" + table +
           "\" (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)";
}

// Opens the file and proves it is a readable database with our tables; any failure closes it
// and says what kind of failure it was.
sqlite3* openChecked(const std::string& path, const std::vector<std::string>& tables,
                     const std::vector<std::string>& schema, std::string& error,
                     OpenFailure& failure) {
    failure = OpenFailure::none;
    sqlite3* handle = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        error = handle ? sqlite3_errmsg(handle) : "out of memory";
        failure = classify(opened);
        sqlite3_close(handle);
        return nullptr;
    }
    sqlite3_busy_timeout(handle, Database::openBusyTimeout());

    auto fail = [&](const std::string& text, OpenFailure kind) {
        if (failure == OpenFailure::none) {
            error = text;
            failure = kind;
        }
    };

    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) {
        fail(sqlite3_errmsg(handle), classify(sqlite3_errcode(handle)));
    } else if (const int step = sqlite3_step(check); step == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        if (!text || std::string(text) != "ok") {
            fail(std::string("integrity check failed: ") + (text ? text : "no answer"),
                 OpenFailure::damaged);
        }
    } else {
        fail(sqlite3_errmsg(handle), classify(step));
    }
    sqlite3_finalize(check);

    auto run = [&](const std::string& sql) {
        if (failure != OpenFailure::none) {
            return;
        }
        char* message = nullptr;
        if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            fail(message ? message : sqlite3_errmsg(handle), classify(sqlite3_errcode(handle)));
        }
        sqlite3_free(message);
    };
    // The tables are made and checked in one transaction that is committed only when all of
    // them are usable: a file of another program is rolled back untouched and can be set aside
    // as it was found.
    run("BEGIN");
    const bool began = failure == OpenFailure::none;
    for (const auto& table : tables) {
        run(keyValueTable(table));
        // A table of that name from something else (other columns) is as unusable as garbage.
        sqlite3_stmt* probe = nullptr;
        const std::string select = "SELECT key, value FROM \"" + table + "\" LIMIT 0";
        if (failure == OpenFailure::none &&
            sqlite3_prepare_v2(handle, select.c_str(), -1, &probe, nullptr) != SQLITE_OK) {
            fail(std::string("unexpected layout of ") + table + ": " + sqlite3_errmsg(handle),
                 OpenFailure::damaged);
        }
        sqlite3_finalize(probe);
    }
    for (const auto& statement : schema) {
        run(statement);
    }
    run("COMMIT");
    if (began && failure != OpenFailure::none) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // Write-ahead logging: readers never wait for a writer, and a commit needs no flush to disk
    // to survive the end of the process (only a power loss may take the last commits back,
    // never leaving a half-written one).
    run("PRAGMA journal_mode=WAL");
    run("PRAGMA synchronous=NORMAL");
    if (failure != OpenFailure::none) {
        sqlite3_close(handle);
        return nullptr;
    }
    sqlite3_busy_timeout(handle, busyTimeoutMilliseconds.load());
    return handle;
}

struct ColumnLayout {
    std::string name;
    bool required = false;
    int keyPart = 0;
};

std::vector<ColumnLayout> columnsOf(sqlite3* handle, const std::string& table) {
    std::vector<ColumnLayout> columns;
    sqlite3_stmt* info = nullptr;
    const std::string sql = "PRAGMA table_info(\"" + table + "\")";
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &info, nullptr) != SQLITE_OK) {
        return columns;
    }
    while (sqlite3_step(info) == SQLITE_ROW) {
        ColumnLayout& column = columns.emplace_back();
        column.name = columnText(info, 1);
        // A value must be given: NOT NULL without a default.
        column.required =
            sqlite3_column_int(info, 3) != 0 && sqlite3_column_type(info, 4) == SQLITE_NULL;
        column.keyPart = sqlite3_column_int(info, 5);
    }
    sqlite3_finalize(info);
    return columns;
}

std::vector<std::string> keyOf(const std::vector<ColumnLayout>& columns) {
    std::vector<std::pair<int, std::string>> parts;
    for (const auto& column : columns) {
        if (column.keyPart > 0) {
            parts.emplace_back(column.keyPart, column.name);
        }
    }
    std::sort(parts.begin(), parts.end());
    std::vector<std::string> key;
    for (auto& part : parts) {
        key.push_back(std::move(part.second));
    }
    return key;
}

// A store written by a newer version may have columns (and tables) of its own: this version
// writes only its own columns, by key, and such a store is written like any other. Answers why
// it cannot be, empty when it can: a column of this version's is gone, a row is keyed otherwise,
// or a new column must be given a value that this version does not know.
std::string unwritableLayout(sqlite3* handle, const std::vector<std::string>& tables,
                             const std::vector<std::string>& schema) {
    // This version's own layout, made where it can be read back.
    sqlite3* ours = nullptr;
    if (sqlite3_open(":memory:", &ours) != SQLITE_OK) {
        sqlite3_close(ours);
        return {};
    }
    std::vector<std::string> statements;
    for (const auto& table : tables) {
        statements.push_back(keyValueTable(table));
    }
    statements.insert(statements.end(), schema.begin(), schema.end());
    std::vector<std::string> names;
    for (const auto& statement : statements) {
        sqlite3_exec(ours, statement.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(ours, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &list,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(list) == SQLITE_ROW) {
            names.push_back(columnText(list, 0));
        }
    }
    sqlite3_finalize(list);
    std::string why;
    for (const auto& table : names) {
        const auto known = columnsOf(ours, table);
        const auto found = columnsOf(handle, table);
        auto has = [](const std::vector<ColumnLayout>& columns, const std::string& name) {
            return std::any_of(columns.begin(), columns.end(),
                               [&](const ColumnLayout& c) { return c.name == name; });
        };
        for (const auto& column : known) {
            if (why.empty() && !has(found, column.name)) {
                why = "its table " + table + " has no column " + column.name;
            }
        }
        for (const auto& column : found) {
            if (why.empty() && column.required && !has(known, column.name)) {
                why = "its table " + table + " needs a value for the column " + column.name +
                      ", which this version does not know";
            }
        }
        if (why.empty() && keyOf(found) != keyOf(known)) {
            why = "the rows of its table " + table + " are keyed otherwise";
        }
    }
    sqlite3_close(ours);
    return why;
}

// The layout version a newer version may have recorded (this one records none).
int recordedVersion(sqlite3* handle) {
    sqlite3_stmt* pragma = nullptr;
    int version = 0;
    if (sqlite3_prepare_v2(handle, "PRAGMA user_version", -1, &pragma, nullptr) == SQLITE_OK &&
        sqlite3_step(pragma) == SQLITE_ROW) {
        version = sqlite3_column_int(pragma, 0);
    }
    sqlite3_finalize(pragma);
    return version;
}

// Whether the database at `path` answers a read of its integrity.
bool passesQuickCheck(sqlite3* handle, std::string& error) {
    sqlite3_stmt* check = nullptr;
    bool ok = sqlite3_prepare_v2(handle, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK;
    if (ok) {
        const int step = sqlite3_step(check);
        const auto* text = step == SQLITE_ROW
                               ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0))
                               : nullptr;
        ok = text != nullptr && std::string(text) == "ok";
    }
    if (!ok) {
        error = sqlite3_errmsg(handle);
    }
    sqlite3_finalize(check);
    return ok;
}

sqlite3* openReadOnlyAs(const std::string& name, int flags, std::string& error) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(name.c_str(), &handle, SQLITE_OPEN_READONLY | flags, nullptr) !=
            SQLITE_OK ||
        !passesQuickCheck(handle, error)) {
        if (handle != nullptr && error.empty()) {
            error = sqlite3_errmsg(handle);
        }
        sqlite3_close(handle);
        return nullptr;
    }
    sqlite3_busy_timeout(handle, Database::openBusyTimeout());
    return handle;
}

// A file that cannot be written is still read, so what it holds can be offered. A database in
// write-ahead mode needs its shared-memory file even to be read; in a folder that cannot be
// written, and with no log of changes beside it (the last connection closed cleanly), the file
// alone is the whole database and can be read as unchanging.
//
// With `unchangingFirst` (a file no program of this user can write), it is read as unchanging
// straight away when it can be: read as usual, SQLite would make the files it keeps beside it
// with the file's own mode, read-only, and they would keep the store from being written after
// the user has made the file writable again.
sqlite3* openFileForReading(const std::string& path, std::string& error,
                            bool unchangingFirst = false) {
    auto changesBeside = [&path] {
        std::error_code ec;
        const fs::path changes = path + "-wal";
        return fs::exists(changes, ec) && fs::file_size(changes, ec) > 0;
    };
    auto openUnchanging = [&path, &error] {
        const QByteArray uri = QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded() +
                               QByteArrayLiteral("?immutable=1");
        return openReadOnlyAs(uri.toStdString(), SQLITE_OPEN_URI, error);
    };
    if (unchangingFirst && !changesBeside()) {
        if (sqlite3* handle = openUnchanging()) {
            return handle;
        }
    }
    if (sqlite3* handle = openReadOnlyAs(path, 0, error)) {
        return handle;
    }
    // With `unchangingFirst`, reading it as unchanging was tried already, or changes lie beside it.
    if (unchangingFirst || changesBeside()) {
        return nullptr;
    }
    return openUnchanging();
}

// The store, or a file SQLite keeps beside it, that this user may not write (a mode such as
// 0400): SQLite would open it for reading without a word, and every write would fail later.
// Which one; empty when all that are there can be written.
std::string unwritableFile(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string name = path + suffix;
        if (::access(name.c_str(), F_OK) == 0 && ::access(name.c_str(), W_OK) != 0 &&
            (errno == EACCES || errno == EROFS || errno == EPERM)) {
            return name;
        }
    }
    return {};
}

// Why the store at `path` or a file SQLite keeps beside it must not be opened: a symbolic link
// (in the data folder, where another user may have put it) that does not lead to a regular file
// of this user's own. SQLite follows links and would write the user's workspaces into another
// user's file, or offer that user's workspaces as the user's own. Empty when none is such a link.
std::string foreignLink(const std::string& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const std::string name = path + suffix;
        struct stat link {};
        if (::lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            continue;
        }
        std::error_code ec;
        const fs::path target = fs::read_symlink(name, ec);
        const std::string shown = ec ? std::string("an unreadable target") : target.string();
        struct stat file {};
        if (::stat(name.c_str(), &file) != 0) {
            return name + " is a symbolic link to " + shown + ", which does not exist";
        }
        if (!S_ISREG(file.st_mode)) {
            return name + " is a symbolic link to " + shown + ", which is not a file";
        }
        if (file.st_uid != ::geteuid()) {
            return name + " is a symbolic link to " + shown + ", a file of another user";
        }
    }
    return {};
}

// "<path>.damaged", or "<path>.damaged-2", "-3", ... when an earlier one is still there.
fs::path asideName(const fs::path& path) {
    fs::path candidate = path.string() + ".damaged";
    for (int n = 2; fs::exists(candidate); ++n) {
        candidate = path.string() + ".damaged-" + std::to_string(n);
    }
    return candidate;
}

const char* const kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// The journal files beside the database as they were before SQLite saw them: opening a file
// rolls a hot journal back and deletes it, which would lose it for a damaged file.
std::map<std::string, std::string> readCompanions(const fs::path& path) {
    std::map<std::string, std::string> companions;
    for (const char* suffix : kCompanionSuffixes) {
        std::ifstream in(path.string() + suffix, std::ios::binary);
        if (in) {
            companions[suffix] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return companions;
}

bool moveAside(const fs::path& path, const std::map<std::string, std::string>& companions,
               std::string& movedTo) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        movedTo.clear();
        return true;
    }
    const fs::path target = asideName(path);
    fs::rename(path, target, ec);
    if (ec) {
        Logger::error("Core: could not move the damaged database " + path.string() +
                      " aside: " + ec.message());
        return false;
    }
    // The journals go with the damaged file as they were found; one left behind would be
    // replayed into the new database.
    for (const auto& [suffix, bytes] : companions) {
        const std::string kept = target.string() + suffix;
        std::ofstream out(kept, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            Logger::error("Core: could not keep the journal of the damaged database as " + kept);
        }
    }
    for (const char* suffix : kCompanionSuffixes) {
        fs::remove(path.string() + suffix, ec);
    }
    movedTo = target.string();
    return true;
}

// The keys of the rows of `table` in the damaged file, in key order: those SQLite reads up to
// the first page it misses, and those on the pages after it, read from the file itself. None
// when the table has no keys of its own to seek by.
std::optional<std::vector<int64_t>> rowKeys(sqlite3* source, const std::string& damaged,
                                            const std::string& table) {
    sqlite3_stmt* scan = nullptr;
    const std::string select = "SELECT rowid FROM \"" + table + "\" NOT INDEXED";
    if (sqlite3_prepare_v2(source, select.c_str(), -1, &scan, nullptr) != SQLITE_OK) {
        sqlite3_finalize(scan);
        return std::nullopt;
    }
    std::vector<int64_t> keys;
    while (sqlite3_step(scan) == SQLITE_ROW) {
        keys.push_back(sqlite3_column_int64(scan, 0));
    }
    sqlite3_finalize(scan);
    sqlite3_stmt* root = nullptr;
    if (sqlite3_prepare_v2(source,
                           "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?1",
                           -1, &root, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(root, 1, table.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(root) == SQLITE_ROW) {
        const auto found = TablePages::rowids(damaged, sqlite3_column_int64(root, 0));
        keys.insert(keys.end(), found.begin(), found.end());
    }
    sqlite3_finalize(root);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// Copies what still reads of each of the new database's tables from the damaged file set aside
// at `damaged`, row by row: a row whose pages are missing or damaged is passed over, and every
// other row is kept, also those after it. A file cut short still has its list of tables, but
// SQLite refuses it as a whole since its header counts more pages than the file holds; the
// schema being writable makes SQLite take the file as long as it is (it writes nothing: the
// file is opened for reading). Only the columns both tables have are copied; a row the new
// table refuses is skipped. The rows copied, by table (a table that gave none is left out).
std::map<std::string, int> salvage(sqlite3* handle, const std::string& damaged) {
    std::map<std::string, int> copied;
    sqlite3* source = nullptr;
    if (sqlite3_open_v2(damaged.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(source);
        return copied;
    }
    sqlite3_db_config(source, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
    std::vector<std::string> tables;
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &list,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(list) == SQLITE_ROW) {
            tables.push_back(columnText(list, 0));
        }
    }
    sqlite3_finalize(list);
    sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& table : tables) {
        std::vector<std::string> shared;
        const auto found = columnsOf(source, table);
        for (const auto& column : columnsOf(handle, table)) {
            if (std::any_of(found.begin(), found.end(),
                            [&](const ColumnLayout& c) { return c.name == column.name; })) {
                shared.push_back(column.name);
            }
        }
        if (shared.empty()) {
            continue;
        }
        std::string names;
        std::string values;
        for (size_t i = 0; i < shared.size(); ++i) {
            names += (i == 0 ? "\"" : ", \"") + shared[i] + "\"";
            values += (i == 0 ? "?" : ", ?") + std::to_string(i + 1);
        }
        const auto keys = rowKeys(source, damaged, table);
        sqlite3_stmt* read = nullptr;
        sqlite3_stmt* write = nullptr;
        // A table without keys of its own (a newer version's) is read in one pass, up to the
        // first page that is missing.
        const std::string select =
            "SELECT " + names + " FROM \"" + table + "\"" + (keys ? " WHERE rowid = ?1" : "");
        const std::string insert =
            "INSERT OR IGNORE INTO \"" + table + "\" (" + names + ") VALUES (" + values + ")";
        auto copyRow = [&] {
            for (size_t i = 0; i < shared.size(); ++i) {
                sqlite3_bind_value(write, static_cast<int>(i + 1),
                                   sqlite3_column_value(read, static_cast<int>(i)));
            }
            if (sqlite3_step(write) == SQLITE_DONE && sqlite3_changes(handle) > 0) {
                copied[table] += 1;
            }
            sqlite3_reset(write);
        };
        if (sqlite3_prepare_v2(source, select.c_str(), -1, &read, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(handle, insert.c_str(), -1, &write, nullptr) == SQLITE_OK) {
            if (!keys) {
                while (sqlite3_step(read) == SQLITE_ROW) {
                    copyRow();
                }
            }
            for (const int64_t key : keys ? *keys : std::vector<int64_t>()) {
                sqlite3_bind_int64(read, 1, key);
                if (sqlite3_step(read) == SQLITE_ROW) {
                    copyRow();
                }
                sqlite3_reset(read);
            }
        }
        sqlite3_finalize(read);
        sqlite3_finalize(write);
    }
    if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        copied.clear();
    }
    sqlite3_close(source);
    return copied;
}

// A database made here is the user's alone, with the files SQLite keeps beside it (which take
// the database's mode when SQLite makes them again later).
void keepToOwner(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        ::chmod((path + suffix).c_str(), 0600);
    }
}

} // namespace

std::string upsertStatement(const std::string& table, const std::vector<std::string>& columns,
                            const std::string& key) {
    std::string names;
    std::string values;
    std::string updates;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string separator = i == 0 ? "" : ", ";
        names += separator + "\"" + columns[i] + "\"";
        values += separator + "?" + std::to_string(i + 1);
        if (columns[i] != key) {
            updates += (updates.empty() ? "" : ", ") +
                       ("\"" + columns[i] + "\" = excluded.\"" + columns[i] + "\"");
        }
    }
    return "INSERT INTO \"" + table + "\" (" + names + ") VALUES (" + values + ") ON CONFLICT(\"" +
           key + "\") DO UPDATE SET " + updates;
}

std::string keyValueUpsert(const std::string& table) {
    return upsertStatement(table, {"key", "value"}, "key");
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return bytes && size > 0 ? std::string(bytes, static_cast<size_t>(size)) : std::string();
}

Database::~Database() {
    if (handle_) {
        sqlite3_close(handle_);
    }
}

Database::Database(Database&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr))
    , path_(std::move(other.path_))
    , readOnlyReason_(std::move(other.readOnlyReason_))
    , newerVersion_(other.newerVersion_)
    , setAside_(std::move(other.setAside_))
    , exitDeadline_(other.exitDeadline_)
    , mutex_(std::exchange(other.mutex_, std::make_unique<std::timed_mutex>())) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        if (handle_) {
            sqlite3_close(handle_);
        }
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        readOnlyReason_ = std::move(other.readOnlyReason_);
        newerVersion_ = other.newerVersion_;
        setAside_ = std::move(other.setAside_);
        exitDeadline_ = other.exitDeadline_;
        std::swap(mutex_, other.mutex_);
    }
    return *this;
}

void Database::setBusyTimeout(int milliseconds) {
    busyTimeoutMilliseconds.store(std::max(milliseconds, 0));
}

int Database::busyTimeout() {
    return busyTimeoutMilliseconds.load();
}

int Database::openBusyTimeout() {
    return std::min(busyTimeoutMilliseconds.load(), 1000);
}

Database Database::readOnlyDatabase(sqlite3* reader, const std::string& path,
                                    const std::string& reason) {
    Logger::error("Core: the database " + path + " cannot be written (" + reason +
                  "); it is read, and changes are kept in memory only this run");
    Database database(reader, path);
    database.readOnlyReason_ = reason;
    return database;
}

std::optional<Database> Database::open(const std::string& path,
                                       const std::vector<std::string>& tables,
                                       const std::vector<std::string>& schema, Refusal* refusal,
                                       std::string* reason) {
    Refusal ignored = Refusal::none;
    Refusal& why = refusal ? *refusal : ignored;
    why = Refusal::none;
    if (const std::string link = foreignLink(path); !link.empty()) {
        why = Refusal::foreignLink;
        if (reason) {
            *reason = link + "; it is neither read nor written";
        }
        Logger::error("Core: the database " + path + " is not opened: " + link +
                      "; settings are kept in memory only this run");
        return std::nullopt;
    }
    if (const std::string locked = unwritableFile(path); !locked.empty()) {
        std::string readError;
        if (sqlite3* reader = openFileForReading(path, readError, true)) {
            why = Refusal::readOnly;
            return readOnlyDatabase(reader, path,
                                    locked == path
                                        ? std::string("attempt to write a readonly database")
                                        : locked + " cannot be written");
        }
        // Not readable either: opened as usual below, which says why.
    }
    const auto companions = readCompanions(path);
    std::string error;
    OpenFailure failure = OpenFailure::none;
    std::error_code existsError;
    const bool madeHere = !fs::exists(path, existsError);
    if (sqlite3* handle = openChecked(path, tables, schema, error, failure)) {
        if (madeHere) {
            keepToOwner(path);
            return Database(handle, path);
        }
        const std::string unwritable = unwritableLayout(handle, tables, schema);
        if (unwritable.empty()) {
            if (const int version = recordedVersion(handle); version != 0) {
                Logger::info("Core: the database " + path +
                             " was written by a newer version "
                             "(layout " +
                             std::to_string(version) +
                             "); only the values this version knows are written, the rest is "
                             "kept as it is");
            }
            return Database(handle, path);
        }
        sqlite3_close(handle);
        std::string readError;
        if (sqlite3* reader = openFileForReading(path, readError)) {
            const std::string reason =
                "it was written by a newer version of Quorvane: " + unwritable;
            Logger::error("Core: the database " + path + " is not written (" + reason +
                          "); it is read, and changes are kept in memory only this run");
            why = Refusal::readOnly;
            Database database(reader, path);
            database.readOnlyReason_ = reason;
            database.newerVersion_ = true;
            return database;
        }
        why = Refusal::other;
        if (reason) {
            *reason = readError;
        }
        Logger::error("Core: the database " + path + " was written by a newer version (" +
                      unwritable + ") and cannot be read (" + readError +
                      "); it is left as it is and settings are kept in memory only this run");
        return std::nullopt;
    }
    if (reason) {
        *reason = error;
    }
    why = Refusal::other;
    // A folder that cannot be written keeps SQLite from making the files it writes beside the
    // database: "unable to open" a file that is there to be read.
    const bool fileThere = fs::exists(path, existsError);
    if (failure == OpenFailure::readOnly || (failure == OpenFailure::other && fileThere)) {
        std::string readError;
        if (sqlite3* handle = openFileForReading(path, readError)) {
            why = Refusal::readOnly;
            return readOnlyDatabase(handle, path,
                                    error.empty() ? "the file cannot be written" : error);
        }
        if (failure == OpenFailure::readOnly) {
            Logger::error("Core: the database " + path + " can be neither written (" + error +
                          ") nor read (" + readError + "); settings are kept in memory only");
            return std::nullopt;
        }
    }
    if (failure == OpenFailure::busy) {
        why = Refusal::busy;
        Logger::error("Core: the database " + path + " stayed locked by another program for " +
                      std::to_string(openBusyTimeout()) + " ms (" + error +
                      "); it is left as it is and opened once it is free");
        return std::nullopt;
    }
    if (failure == OpenFailure::unwritable) {
        why = Refusal::unwritable;
        Logger::error("Core: the database " + path + " cannot be written (" + error +
                      "; the disk may be full); it is left as it is and opened once it can be");
        return std::nullopt;
    }
    if (failure != OpenFailure::damaged) {
        Logger::error("Core: the database " + path + " cannot be opened (" + error +
                      "); it is left as it is and settings are kept in memory only this run");
        return std::nullopt;
    }
    Logger::error("Core: the database " + path + " cannot be used (" + error + ")");
    const std::string damage = error;

    std::string movedTo;
    if (!moveAside(path, companions, movedTo)) {
        return std::nullopt;
    }
    if (sqlite3* handle = openChecked(path, tables, schema, error, failure)) {
        keepToOwner(path);
        Database database(handle, path);
        if (!movedTo.empty()) {
            auto recovered = salvage(handle, movedTo);
            int rows = 0;
            for (const auto& [table, count] : recovered) {
                rows += count;
            }
            Logger::warn(
                "Core: moved the damaged database to " + movedTo + "; " +
                (rows == 0 ? std::string("starting from the default configuration")
                           : std::to_string(rows) + " rows could be read from it into a new one"));
            database.setAside_ = SetAside{movedTo, damage, std::move(recovered)};
        }
        return database;
    }
    Logger::error("Core: could not create the database " + path + " (" + error +
                  "); settings are kept in memory only");
    return std::nullopt;
}

std::optional<Database> Database::openForReading(const std::string& path, const std::string& why) {
    std::string error;
    sqlite3* handle = foreignLink(path).empty() ? openFileForReading(path, error) : nullptr;
    if (!handle) {
        return std::nullopt;
    }
    Database database(handle, path);
    database.readOnlyReason_ = why;
    return database;
}

std::vector<std::pair<std::string, std::string>> Database::readAll(const std::string& table) {
    std::lock_guard lock(*mutex_);
    std::vector<std::pair<std::string, std::string>> rows;
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT key, value FROM \"" + table + "\" ORDER BY key";
    if (sqlite3_prepare_v2(handle_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        Logger::error("Core: could not read " + table + ": " + errorText());
        return rows;
    }
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
        // With their lengths: stored text may hold a NUL byte.
        rows.emplace_back(columnText(statement, 0), columnText(statement, 1));
    }
    if (status != SQLITE_DONE) {
        Logger::error("Core: reading " + table + " stopped early: " + errorText());
    }
    sqlite3_finalize(statement);
    return rows;
}

bool Database::put(const std::string& table, const std::string& key, const std::string& value) {
    return change(keyValueUpsert(table), key, &value);
}

bool Database::remove(const std::string& table, const std::string& key) {
    return change("DELETE FROM \"" + table + "\" WHERE key = ?1", key, nullptr);
}

bool Database::execute(const std::string& sql) {
    return sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Database::change(const std::string& sql, const std::string& key, const std::string* value) {
    std::lock_guard lock(*mutex_);
    if (!execute("BEGIN IMMEDIATE")) {
        Logger::error("Core: could not start a write to " + path_ + ": " + errorText());
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    bool ok = sqlite3_prepare_v2(handle_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    if (ok && value) {
        ok = sqlite3_bind_text(statement, 2, value->data(), static_cast<int>(value->size()),
                               SQLITE_TRANSIENT) == SQLITE_OK;
    }
    ok = ok && sqlite3_step(statement) == SQLITE_DONE;
    std::string error = ok ? std::string() : errorText();
    sqlite3_finalize(statement);
    if (ok && execute("COMMIT")) {
        return true;
    }
    if (error.empty()) {
        error = errorText();
    }
    execute("ROLLBACK");
    Logger::error("Core: could not write \"" + key + "\" to " + path_ + ": " + error);
    return false;
}

bool Database::transaction(const std::string& what, const std::function<bool(sqlite3*)>& body,
                           bool* busy, std::string* failure) {
    std::lock_guard lock(*mutex_);
    return runTransaction(what, body, busy, false, failure);
}

bool Database::tryTransaction(const std::string& what, const std::function<bool(sqlite3*)>& body,
                              bool& busy, std::string* failure,
                              std::chrono::milliseconds ownWritesWait) {
    busy = false;
    std::unique_lock lock(*mutex_, std::defer_lock);
    if (ownWritesWait.count() > 0) {
        (void)lock.try_lock_for(ownWritesWait);
    } else {
        (void)lock.try_lock();
    }
    if (!lock.owns_lock()) {
        busy = true;
        return false;
    }
    if (!handle_) {
        if (failure) {
            *failure = errorText();
        }
        return false;
    }
    sqlite3_busy_timeout(handle_, 0);
    const bool ok = runTransaction(what, body, &busy, true, failure);
    sqlite3_busy_timeout(handle_, busyTimeout());
    return ok;
}

bool Database::runTransaction(const std::string& what, const std::function<bool(sqlite3*)>& body,
                              bool* busy, bool quietWhenBusy, std::string* failure) {
    if (busy) {
        *busy = false;
    }
    if (!handle_) {
        return false;
    }
    bool wasBusy = false;
    auto noteBusy = [&] {
        const int code = sqlite3_errcode(handle_) & 0xff;
        wasBusy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
        if (busy && wasBusy) {
            *busy = true;
        }
    };
    // A failure that is not a lock goes to the caller when it asked for it, else to the log.
    auto report = [&](const std::string& logLine, const std::string& error) {
        if (wasBusy && quietWhenBusy) {
            return;
        }
        if (failure && !wasBusy) {
            *failure = error;
            return;
        }
        Logger::error(logLine + error);
    };
    if (!execute("BEGIN IMMEDIATE")) {
        noteBusy();
        report("Core: could not start to " + what + " in " + path_ + ": ", errorText());
        return false;
    }
    bool ok = false;
    try {
        ok = body(handle_);
    } catch (const std::exception& e) {
        Logger::error("Core: could not " + what + ": " + e.what());
    }
    if (ok && execute("COMMIT")) {
        return true;
    }
    noteBusy();
    const std::string error = errorText();
    execute("ROLLBACK");
    report("Core: could not " + what + " in " + path_ + ": ", error);
    return false;
}

bool Database::transactionAtExit(const std::string& what,
                                 const std::function<bool(sqlite3*)>& body) {
    // Between two attempts: short against the wait, long enough not to spin.
    constexpr double kAttemptInterval = 0.05;
    double deadline = 0;
    {
        std::lock_guard lock(*mutex_);
        if (exitDeadline_ < 0) {
            exitDeadline_ = platform::dispatch::monotonicNow() + kLockWaitAtExit;
        }
        deadline = exitDeadline_;
    }
    bool busy = false;
    while (!tryTransaction(what, body, busy)) {
        if (!busy) {
            return false; // logged by the attempt
        }
        if (platform::dispatch::monotonicNow() >= deadline) {
            Logger::error("Core: could not " + what + " in " + path_ +
                          " before quitting: another program held the database locked for "
                          "longer than " +
                          std::to_string(std::lround(kLockWaitAtExit * 1000)) + " ms");
            return false;
        }
        platform::dispatch::blockFor(kAttemptInterval);
    }
    return true;
}

void Database::read(const std::function<void(sqlite3*)>& body) {
    std::lock_guard lock(*mutex_);
    if (handle_) {
        body(handle_);
    }
}

std::string Database::errorText() const {
    if (!handle_) {
        return "no database";
    }
    std::string text = sqlite3_errmsg(handle_);
    const int code = sqlite3_errcode(handle_) & 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
        text += " (another program held the database locked for longer than " +
                std::to_string(busyTimeout()) + " ms)";
    }
    return text;
}

} // namespace qvncore
