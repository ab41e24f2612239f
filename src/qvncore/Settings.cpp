#include "qvncore/Settings.h"

#include "qvncore/Logger.h"

#include "platform/Dispatch.h"
#include "qvncore/Core.h"
#include "qvncore/Database.h"
#include "qvncore/RowWriter.h"

#include <mutex>
#include <set>
#include <utility>

namespace qvncore {

namespace {

const char* const kTable = "settings";

// What this run has said about settings the database refused: each key is logged once, and the
// user hears of it once, as of a store that cannot be written at start.
struct Refusals {
    std::mutex mutex;
    std::set<std::string> loggedKeys;
    bool reported = false;
};

Refusals& refusals() {
    static Refusals* kept = new Refusals();
    return *kept;
}

void settingsRefused(const std::vector<std::string>& keys, const std::string& reason) {
    bool report = false;
    {
        Refusals& r = refusals();
        std::lock_guard lock(r.mutex);
        for (const auto& key : keys) {
            if (r.loggedKeys.insert(key).second) {
                Logger::error("Core: the setting \"" + key + "\" could not be written to the " +
                              "database (" + reason + "); it is kept for this run only");
            }
        }
        report = !std::exchange(r.reported, true);
    }
    if (!report) {
        return;
    }
    // On the main queue: the caller may hold the settings' lock, which the core's start takes
    // inside the core's own.
    const std::string message =
        "A changed setting could not be written to the database (" + reason +
        "). It is kept in memory for this run only and is lost when the program quits, as is "
        "every other setting the database refuses. See the log for which ones.";
    platform::dispatch::MainQueue::async(
        [message] { Core::reportSystemError(message, /*isFatal*/ false); });
}

// The settings' writes to the database. A free store takes a write at once, on the caller's
// thread, so a program killed right after a switch keeps it; a store that another program holds
// is written off the caller's thread once it is free, since a switch in the settings screen must
// not wait for it. What still waits is written when the core shuts down (detach).
RowWriter& writer() {
    static RowWriter* rows =
        new RowWriter(kTable, "settings", {/*writeAtOnce*/ true, &settingsRefused});
    return *rows;
}

} // namespace

Settings& Settings::settings() {
    static Settings* store = new Settings();
    return *store;
}

std::string Settings::readString(const std::string& key, const std::string& defaultValue) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

bool Settings::writeString(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    values_[key] = value;
    if (database_ == nullptr) {
        unstored_.insert(key);
        Logger::warn("Core: \"" + key + "\" is kept for this run only: there is no database");
        return false;
    }
    return writer().put(key, value);
}

std::vector<std::string> Settings::getKeys() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& entry : values_) {
        keys.push_back(entry.first);
    }
    return keys;
}

void Settings::attach(Database* database) {
    std::lock_guard lock(mutex_);
    {
        std::lock_guard refusedLock(refusals().mutex);
        refusals().loggedKeys.clear();
        // A store opened for reading only was reported as such at start; every setting it
        // refuses is one more of what that report said.
        refusals().reported = database != nullptr && database->readOnly();
    }
    values_.clear();
    unstored_.clear();
    database_ = database;
    writer().attach(database);
    if (database_) {
        for (auto& [key, value] : database_->readAll(kTable)) {
            values_[key] = std::move(value);
        }
    }
}

void Settings::adopt(Database* database) {
    std::lock_guard lock(mutex_);
    if (!database) {
        return;
    }
    std::map<std::string, std::string> written;
    for (const auto& key : std::exchange(unstored_, {})) {
        if (auto it = values_.find(key); it != values_.end()) {
            written.insert(*it);
        }
    }
    values_.clear();
    database_ = database;
    writer().attach(database);
    for (auto& [key, value] : database_->readAll(kTable)) {
        values_[key] = std::move(value);
    }
    for (auto& [key, value] : written) {
        writer().put(key, value);
        values_[key] = std::move(value);
    }
}

void Settings::showStored(Database& reader) {
    std::lock_guard lock(mutex_);
    for (auto& [key, value] : reader.readAll(kTable)) {
        // A value this run wrote already is the newer one.
        if (unstored_.count(key) == 0) {
            values_[key] = std::move(value);
        }
    }
}

void Settings::detach() {
    std::lock_guard lock(mutex_);
    writer().detach();
    values_.clear();
    unstored_.clear();
    database_ = nullptr;
}

} // namespace qvncore
