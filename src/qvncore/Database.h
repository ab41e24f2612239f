#pragma once

// The core library's SQLite file: one connection, plain key/value tables, every write in its
// own transaction so that a crash leaves either the old or the new value on disk.
//
// Calls are serialised on the connection's own mutex: the settings store and the learned window
// sizes write through the same connection under locks of their own.
//
// A file that SQLite reports as not a database or as corrupt, or that fails its integrity check,
// is moved aside with its journal (never deleted: the user or support may still want them) and a
// fresh database takes its place. A file that another program holds locked is not damaged: the
// operation waits for it, then fails on its own and leaves the file alone. Nothing is written to
// a file before it has passed every check, so a file set aside is the one that was found.
//
// The store and the files SQLite keeps beside it are opened through a symbolic link only when
// it leads to a regular file of the user's own; any other link is refused, neither read nor
// written.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qvncore {

// The text in a result column, read with its length (embedded NUL bytes kept).
std::string columnText(sqlite3_stmt* statement, int column);

// Writes a row of `columns` (bound as ?1, ?2, ... in that order) into `table`: a new row is
// inserted, a row with the same `key` is updated in those columns only. A row is never replaced,
// so what a newer version keeps in columns of its own stays.
std::string upsertStatement(const std::string& table, const std::vector<std::string>& columns,
                            const std::string& key);
// The same for a key/value table.
std::string keyValueUpsert(const std::string& table);

class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens or creates the database at `path` with the given key/value tables, then runs the
    // `schema` statements (CREATE ... IF NOT EXISTS) of the tables that are not key/value.
    // Answers none when no usable database can be had at that path (the caller then keeps its
    // values in memory only). Everything unusual is logged.
    // `refusal` (when given) tells why there is none, so the caller knows whether trying
    // again later may succeed.
    enum class Refusal {
        none,
        // Another program held the file locked: it may be free later.
        busy,
        // The disk refused to write (full, or an I/O error): it may take writes later.
        unwritable,
        // Anything else (no permission, a damaged file that could not be replaced, ...).
        other,
        // The file, or one SQLite keeps beside it, is a symbolic link that does not lead to a
        // file of the user's own: it is neither read nor written.
        foreignLink,
        // The file can be read but not written (a read-only file or folder): a database is
        // answered, for reading only; every write to it fails.
        readOnly,
    };
    // `reason` (when given) is SQLite's word for why the file could not be used as asked, for
    // the user: the log may lie in the same folder and be as unwritable as the file.
    static std::optional<Database> open(const std::string& path,
                                        const std::vector<std::string>& tables,
                                        const std::vector<std::string>& schema = {},
                                        Refusal* refusal = nullptr, std::string* reason = nullptr);

    // A damaged file found at the path was set aside and this database made in its place; what
    // was found and what could be read from the damaged file into this one.
    struct SetAside {
        // Where the damaged file (and its journals) now lie, and why it could not be used.
        std::string keptAs;
        std::string reason;
        // The rows read from each table of the damaged file, by table; a table that could not
        // be read at all is not named.
        std::map<std::string, int> recoveredRows;
    };
    const std::optional<SetAside>& setAside() const { return setAside_; }

    // The file opened for reading only, whether or not it could be written (the store's values
    // while it cannot be opened as usual), `why` being the reason it is not written; none when
    // it cannot be read, or is a link that open() would refuse.
    static std::optional<Database>
    openForReading(const std::string& path, const std::string& why = "opened for reading only");

    // Opened for reading only, since the file could not be written; why not.
    bool readOnly() const { return !readOnlyReason_.empty(); }
    const std::string& readOnlyReason() const { return readOnlyReason_; }
    // Read only because a newer version wrote it in a way this one cannot keep: it is left to
    // that version to write, whatever the file's and the folder's modes.
    bool writtenByNewerVersion() const { return newerVersion_; }

    // How long a call waits for a lock another connection holds before it gives up; by
    // default 10 s. Applies to databases opened afterwards.
    static void setBusyTimeout(int milliseconds);
    static int busyTimeout();
    // How long opening waits for such a lock: at most a second, since the program's start
    // waits for it; a store still busy then is opened again later.
    static int openBusyTimeout();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;

    const std::string& path() const { return path_; }

    // How long the last writes at exit wait for another program's lock: quitting must not be
    // held up for the store's usual wait.
    static constexpr double kLockWaitAtExit = 1.0;

    // Every row of a table, in key order. An unreadable table gives what could be read.
    std::vector<std::pair<std::string, std::string>> readAll(const std::string& table);
    // Inserts or replaces one row in a transaction; false (and a log line) when it failed.
    bool put(const std::string& table, const std::string& key, const std::string& value);
    bool remove(const std::string& table, const std::string& key);

    // Runs `body` on the connection inside one write transaction, under the connection's lock:
    // its changes are committed together when it answers true and rolled back otherwise, so a
    // crash leaves all of them or none. `what` names the operation in the log.
    // `busy` (when given) tells whether a failure was another program holding the lock.
    // With `failure` given, a failure that is not a lock is described there instead of logged.
    bool transaction(const std::string& what, const std::function<bool(sqlite3*)>& body,
                     bool* busy = nullptr, std::string* failure = nullptr);
    // The same, waiting for no other program: when another program holds the database locked,
    // or another thread of this one uses the connection for longer than `ownWritesWait`, it
    // answers false with `busy` set and logs nothing, so the caller can try again later without
    // holding up its thread. This program's own writes take milliseconds, so a short wait for
    // them spares a row the retry a moment later (which a killed run never reaches).
    // With `failure` given, any other failure (a read-only file, a full disk) is described there
    // instead of logged, so the caller can say which of its values were lost.
    bool tryTransaction(const std::string& what, const std::function<bool(sqlite3*)>& body,
                        bool& busy, std::string* failure = nullptr,
                        std::chrono::milliseconds ownWritesWait = std::chrono::milliseconds(0));
    // The wait for this program's other writes of a writer off every caller's thread.
    static constexpr std::chrono::milliseconds kOwnWritesWaitOffThread{5000};
    // The same, for the writes at exit, where no event loop runs any more and the attempts
    // cannot be awaited: together they wait at most kLockWaitAtExit for another program's lock
    // (the first of them starts that wait), in short blocking steps of the dispatch clock
    // instead of inside SQLite. `body` may run more than once.
    bool transactionAtExit(const std::string& what, const std::function<bool(sqlite3*)>& body);
    // Runs `body` on the connection under its lock (reads).
    void read(const std::function<void(sqlite3*)>& body);
    // The connection's last error, with a note when another program held the database locked.
    std::string errorText() const;

private:
    Database(sqlite3* handle, std::string path)
        : handle_(handle)
        , path_(std::move(path)) {}

    // The file opened for reading at `reader`, since it cannot be written for `reason` (logged).
    static Database readOnlyDatabase(sqlite3* reader, const std::string& path,
                                     const std::string& reason);
    bool execute(const std::string& sql);
    bool change(const std::string& sql, const std::string& key, const std::string* value);
    bool runTransaction(const std::string& what, const std::function<bool(sqlite3*)>& body,
                        bool* busy, bool quietWhenBusy, std::string* failure = nullptr);

    sqlite3* handle_ = nullptr;
    std::string path_;
    std::string readOnlyReason_;
    bool newerVersion_ = false;
    std::optional<SetAside> setAside_;
    // When the writes at exit stop waiting for another program's lock (dispatch clock); below
    // zero until the first of them.
    double exitDeadline_ = -1;
    // Behind a pointer so the database stays movable.
    std::unique_ptr<std::timed_mutex> mutex_ = std::make_unique<std::timed_mutex>();
};

} // namespace qvncore
