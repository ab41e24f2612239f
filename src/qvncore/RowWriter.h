#pragma once

// Writes the rows of one key/value table of the core's database off the caller's thread.
//
// The latest value of each key waits in memory, and a writer on the global queue writes what
// waits in one transaction that waits for no lock. While another program holds the database the
// writer tries again a moment later on the dispatch clock, so the caller (the main thread, for a
// switch in the settings) never waits for the store, and the value still reaches the disk once
// the lock goes. A write the disk refuses is logged, like every failed write of the store, and
// dropped: the caller keeps the value in memory for the run.
//
// At exit, detach() writes what still waits on the calling thread, waiting for another
// program's lock no longer than the store's other writes at exit.

#include <memory>
#include <string>

namespace qvncore {

class Database;

class RowWriter {
public:
    // `what` names the rows in the log ("settings").
    RowWriter(std::string table, std::string what);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // From now on rows go to `database` (none: they are dropped). Rows waiting for an earlier
    // database are dropped too.
    void attach(Database* database);
    // Queues the row; a later value of the same key replaces one that still waits.
    void put(const std::string& key, const std::string& value);
    // Writes what still waits, now, then forgets the database.
    void detach();

    // Shared with the writers still queued on the global queue.
    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace qvncore
