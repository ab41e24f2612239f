#include "qvncore/RowWriter.h"

#include "platform/Dispatch.h"
#include "qvncore/Database.h"
#include "qvncore/Logger.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace qvncore {

namespace {

// How long the writer waits before it tries again when another program held the database.
constexpr double kRetryDelay = 1.0;
// How long a row written at once waits on its caller's thread for this program's other writes to
// the connection; the queued writer waits as long as such a write may take.
constexpr std::chrono::milliseconds kOwnWritesWaitAtOnce{50};

using Rows = std::map<std::string, std::string>;

} // namespace

struct RowWriter::State {
    std::string table;
    std::string what;
    Options options;
    std::mutex mutex;
    Database* database = nullptr;
    // Counts the attachments, so a write queued for an earlier database does nothing.
    uint64_t generation = 0;
    Rows waiting;
    bool scheduled = false;
    // A writer is writing a batch outside the lock.
    bool active = false;
    std::condition_variable done;
    // The writer has said that it waits for another program's lock.
    bool waitLogged = false;
};

namespace {

bool writeRows(sqlite3* db, const std::string& table, const Rows& rows) {
    sqlite3_stmt* insert = nullptr;
    const std::string sql = keyValueUpsert(table);
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) {
        return false;
    }
    bool ok = true;
    for (const auto& [key, value] : rows) {
        ok = sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()),
                               SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_bind_text(insert, 2, value.data(), static_cast<int>(value.size()),
                               SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        if (!ok) {
            break;
        }
    }
    sqlite3_finalize(insert);
    return ok;
}

// Rows that could not be written go back to wait, behind any newer value of the same key.
void requeue(RowWriter::State& s, Rows& batch) {
    for (auto& row : batch) {
        s.waiting.insert(std::move(row));
    }
}

// One attempt at `batch`, waiting for no lock; a refusal is described in `failure` when the
// writer hands refusals on, and logged by the attempt otherwise.
bool tryWrite(RowWriter::State& s, Database& database, const Rows& batch, bool& busy,
              std::string& failure, std::chrono::milliseconds ownWritesWait) {
    return database.tryTransaction(
        "write the " + s.what, [&](sqlite3* db) { return writeRows(db, s.table, batch); }, busy,
        s.options.refused ? &failure : nullptr, ownWritesWait);
}

void handOnRefusal(const RowWriter::State& s, const Rows& batch, const std::string& failure) {
    if (!s.options.refused) {
        return;
    }
    std::vector<std::string> keys;
    keys.reserve(batch.size());
    for (const auto& row : batch) {
        keys.push_back(row.first);
    }
    s.options.refused(keys, failure);
}

void runWriter(std::shared_ptr<RowWriter::State> state, uint64_t generation);

void queueWriter(const std::shared_ptr<RowWriter::State>& state, uint64_t generation) {
    platform::dispatch::GlobalQueue::async([state, generation] { runWriter(state, generation); });
}

void runWriter(std::shared_ptr<RowWriter::State> state, uint64_t generation) {
    RowWriter::State& s = *state;
    std::unique_lock lock(s.mutex);
    // A row being written at once on a caller's thread goes first: an older value written after
    // a newer one would be the one left on disk.
    s.done.wait(lock, [&] { return !s.active; });
    if (s.generation != generation) {
        return;
    }
    if (!s.database || s.waiting.empty()) {
        s.scheduled = false;
        return;
    }
    Rows batch;
    batch.swap(s.waiting);
    Database* database = s.database;
    s.active = true;
    lock.unlock();

    bool busy = false;
    std::string failure;
    // Waits for no lock: the retries below do the waiting, off every caller's thread.
    const bool ok = tryWrite(s, *database, batch, busy, failure, Database::kOwnWritesWaitOffThread);

    lock.lock();
    s.active = false;
    s.done.notify_all();
    if (!ok && !busy) {
        lock.unlock();
        handOnRefusal(s, batch, failure);
        lock.lock();
    }
    if (!ok && busy) {
        requeue(s, batch);
        if (!s.waitLogged) {
            s.waitLogged = true;
            Logger::warn("Core: the database is busy (another program may hold it locked); the " +
                         s.what + " are written once it is free");
        }
        platform::dispatch::MainQueue::asyncAfter(
            kRetryDelay, [state, generation] { queueWriter(state, generation); });
        return;
    }
    if (ok) {
        s.waitLogged = false;
    }
    // A failure other than a lock was logged or handed on; the values stay in memory.
    if (s.generation != generation) {
        return;
    }
    if (!s.waiting.empty()) {
        queueWriter(state, generation);
        return;
    }
    s.scheduled = false;
}

} // namespace

RowWriter::RowWriter(std::string table, std::string what)
    : RowWriter(std::move(table), std::move(what), Options()) {}

RowWriter::RowWriter(std::string table, std::string what, Options options)
    : state_(std::make_shared<State>()) {
    state_->table = std::move(table);
    state_->what = std::move(what);
    state_->options = std::move(options);
}

RowWriter::~RowWriter() = default;

void RowWriter::attach(Database* database) {
    std::unique_lock lock(state_->mutex);
    state_->done.wait(lock, [&] { return !state_->active; });
    state_->generation += 1;
    state_->database = database;
    state_->waiting.clear();
    state_->scheduled = false;
    state_->waitLogged = false;
}

bool RowWriter::put(const std::string& key, const std::string& value) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    if (!s.database) {
        return false;
    }
    // Behind rows that already wait (their writer keeps the order), or beside another write.
    const bool atOnce = s.options.writeAtOnce && !s.scheduled && !s.active && s.waiting.empty();
    if (atOnce) {
        Rows batch{{key, value}};
        Database* database = s.database;
        s.active = true;
        lock.unlock();
        bool busy = false;
        std::string failure;
        const bool ok = tryWrite(s, *database, batch, busy, failure, kOwnWritesWaitAtOnce);
        lock.lock();
        s.active = false;
        s.done.notify_all();
        if (ok) {
            s.waitLogged = false;
            return true;
        }
        if (!busy) {
            lock.unlock();
            handOnRefusal(s, batch, failure);
            return false;
        }
        // Busy: the row waits for the writer like any other.
        requeue(s, batch);
    } else {
        s.waiting[key] = value;
    }
    if (!s.scheduled) {
        s.scheduled = true;
        queueWriter(state_, s.generation);
    }
    return true;
}

void RowWriter::detach() {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.done.wait(lock, [&] { return !s.active; });
    // Queued writers and retries of this attachment do nothing from here on.
    s.generation += 1;
    s.scheduled = false;
    Database* database = std::exchange(s.database, nullptr);
    Rows batch;
    batch.swap(s.waiting);
    lock.unlock();
    if (database && !batch.empty()) {
        database->transactionAtExit("write the " + s.what,
                                    [&](sqlite3* db) { return writeRows(db, s.table, batch); });
    }
}

} // namespace qvncore
