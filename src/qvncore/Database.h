#pragma once

// The core library's SQLite file: one connection, plain key/value tables, every write in its
// own transaction so that a crash leaves either the old or the new value on disk.
//
// Calls are serialised on the connection's own mutex: the settings store and the learned window
// sizes write through the same connection under locks of their own.
//
// A file that SQLite cannot read, or that fails its integrity check, is moved aside (never
// deleted: the user or support may still want it) and a fresh database takes its place.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace qvncore {

class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens or creates the database at `path` with the given key/value tables. Answers none
    // when no usable database can be had at that path (the caller then keeps its values in
    // memory only). Everything unusual is logged.
    static std::optional<Database> open(const std::string& path,
                                        const std::vector<std::string>& tables);
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;

    const std::string& path() const { return path_; }

    // Every row of a table, in key order. An unreadable table gives what could be read.
    std::vector<std::pair<std::string, std::string>> readAll(const std::string& table);
    // Inserts or replaces one row in a transaction; false (and a log line) when it failed.
    bool put(const std::string& table, const std::string& key, const std::string& value);
    bool remove(const std::string& table, const std::string& key);

private:
    Database(sqlite3* handle, std::string path)
        : handle_(handle)
        , path_(std::move(path)) {}

    bool execute(const std::string& sql);
    bool change(const std::string& sql, const std::string& key, const std::string* value);
    std::string errorText() const;

    sqlite3* handle_ = nullptr;
    std::string path_;
    // Behind a pointer so the database stays movable.
    std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
};

} // namespace qvncore
