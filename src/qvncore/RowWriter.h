#pragma once

// Writes the rows of one key/value table of the core's database off the caller's thread.
//
// The latest value of each key waits in memory, and a writer on the global queue writes what
// waits in one transaction that waits for this program's other writes to the connection but for
// no other program's lock. While another program holds the database the writer tries again a
// moment later on the dispatch clock, so the caller (the main thread, for a switch in the
// settings) never waits for the store, and the value still reaches the disk once the lock goes. A
// write the disk refuses is logged, like every failed write of the store, and dropped: the caller
// keeps the value in memory for the run.
//
// A writer that writes at once tries a row on the caller's thread first, when nothing of its
// own waits and the store is free (the attempt waits a few milliseconds for this program's other
// writes, and for no other program): a program killed right after the call has it on disk. Only
// a busy store sends the row to the global queue.
//
// At exit, detach() writes what still waits on the calling thread, waiting for another
// program's lock no longer than the store's other writes at exit.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvncore {

class Database;

class RowWriter {
public:
    // The rows the database refused for a reason other than a lock (a read-only file, a full
    // disk), with that reason; called without any lock held, on the thread that tried.
    using Refused =
        std::function<void(const std::vector<std::string>& keys, const std::string& reason)>;
    struct Options {
        bool writeAtOnce = false;
        // None: a refusal is logged as every failed write of the store.
        Refused refused;
    };

    // `what` names the rows in the log ("settings").
    RowWriter(std::string table, std::string what);
    RowWriter(std::string table, std::string what, Options options);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // From now on rows go to `database` (none: they are dropped). Rows waiting for an earlier
    // database are dropped too.
    void attach(Database* database);
    // Queues the row (or writes it at once, see above); a later value of the same key replaces
    // one that still waits. False when the row was refused at once, or there is no database.
    bool put(const std::string& key, const std::string& value);
    // Writes what still waits, now, then forgets the database.
    void detach();

    // Shared with the writers still queued on the global queue.
    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace qvncore
