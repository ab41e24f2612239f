#include "qvncore/Database.h"

#include "qvncore/Logger.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace qvncore {

namespace {

namespace fs = std::filesystem;

// Opens the file and proves it is a readable database with our tables; any failure closes it.
sqlite3* openChecked(const std::string& path, const std::vector<std::string>& tables,
                     std::string& error) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        error = handle ? sqlite3_errmsg(handle) : "out of memory";
        sqlite3_close(handle);
        return nullptr;
    }
    sqlite3_busy_timeout(handle, 2000);

    bool healthy = false;
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        healthy = text && std::string(text) == "ok";
        if (!healthy) {
            error = std::string("integrity check failed: ") + (text ? text : "no answer");
        }
    } else {
        error = sqlite3_errmsg(handle);
    }
    sqlite3_finalize(check);

    for (const auto& table : tables) {
        if (!healthy) {
            break;
        }
        const std::string sql = "CREATE TABLE IF NOT EXISTS \"" + table +
                                "\" (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)";
        char* message = nullptr;
        if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            error = message ? message : sqlite3_errmsg(handle);
            healthy = false;
        }
        sqlite3_free(message);
        // A table of that name from something else (other columns) is as unusable as garbage.
        sqlite3_stmt* probe = nullptr;
        const std::string select = "SELECT key, value FROM \"" + table + "\" LIMIT 0";
        if (healthy &&
            sqlite3_prepare_v2(handle, select.c_str(), -1, &probe, nullptr) != SQLITE_OK) {
            error = std::string("unexpected layout of ") + table + ": " + sqlite3_errmsg(handle);
            healthy = false;
        }
        sqlite3_finalize(probe);
    }
    if (!healthy) {
        sqlite3_close(handle);
        return nullptr;
    }
    return handle;
}

// "<path>.damaged", or "<path>.damaged-2", "-3", ... when an earlier one is still there.
fs::path asideName(const fs::path& path) {
    fs::path candidate = path.string() + ".damaged";
    for (int n = 2; fs::exists(candidate); ++n) {
        candidate = path.string() + ".damaged-" + std::to_string(n);
    }
    return candidate;
}

bool moveAside(const fs::path& path, std::string& movedTo) {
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
    // A journal left beside the damaged file would be replayed into the new database.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const fs::path companion = path.string() + suffix;
        if (fs::exists(companion, ec)) {
            fs::rename(companion, target.string() + suffix, ec);
        }
    }
    movedTo = target.string();
    return true;
}

} // namespace

Database::~Database() {
    if (handle_) {
        sqlite3_close(handle_);
    }
}

Database::Database(Database&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr))
    , path_(std::move(other.path_))
    , mutex_(std::exchange(other.mutex_, std::make_unique<std::mutex>())) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        if (handle_) {
            sqlite3_close(handle_);
        }
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        std::swap(mutex_, other.mutex_);
    }
    return *this;
}

std::optional<Database> Database::open(const std::string& path,
                                       const std::vector<std::string>& tables) {
    std::string error;
    if (sqlite3* handle = openChecked(path, tables, error)) {
        return Database(handle, path);
    }
    Logger::error("Core: the database " + path + " cannot be used (" + error + ")");

    std::string movedTo;
    if (!moveAside(path, movedTo)) {
        return std::nullopt;
    }
    if (!movedTo.empty()) {
        Logger::warn("Core: moved the damaged database to " + movedTo +
                     "; starting from the default configuration");
    }
    if (sqlite3* handle = openChecked(path, tables, error)) {
        return Database(handle, path);
    }
    Logger::error("Core: could not create the database " + path + " (" + error +
                  "); settings are kept in memory only");
    return std::nullopt;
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
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        rows.emplace_back(key ? key : "", value ? value : "");
    }
    if (status != SQLITE_DONE) {
        Logger::error("Core: reading " + table + " stopped early: " + errorText());
    }
    sqlite3_finalize(statement);
    return rows;
}

bool Database::put(const std::string& table, const std::string& key, const std::string& value) {
    return change("INSERT OR REPLACE INTO \"" + table + "\" (key, value) VALUES (?1, ?2)", key,
                  &value);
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

std::string Database::errorText() const {
    return handle_ ? sqlite3_errmsg(handle_) : "no database";
}

} // namespace qvncore
