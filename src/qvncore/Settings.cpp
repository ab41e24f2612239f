#include "qvncore/Settings.h"

#include "qvncore/Logger.h"

#include "qvncore/Database.h"
#include "qvncore/RowWriter.h"

namespace qvncore {

namespace {

const char* const kTable = "settings";

// The settings' writes to the database, off the caller's thread: a switch in the settings screen
// must not wait on the main thread for a store that another program holds. What still waits is
// written when the core shuts down (detach).
RowWriter& writer() {
    static RowWriter* rows = new RowWriter(kTable, "settings");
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
        Logger::warn("Core: \"" + key + "\" is kept for this run only: there is no database");
        return false;
    }
    writer().put(key, value);
    return true;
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
    values_.clear();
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
    auto written = std::move(values_);
    values_.clear();
    database_ = database;
    if (!database_) {
        values_ = std::move(written);
        return;
    }
    writer().attach(database);
    for (auto& [key, value] : database_->readAll(kTable)) {
        values_[key] = std::move(value);
    }
    for (auto& [key, value] : written) {
        writer().put(key, value);
        values_[key] = std::move(value);
    }
}

void Settings::detach() {
    std::lock_guard lock(mutex_);
    writer().detach();
    values_.clear();
    database_ = nullptr;
}

} // namespace qvncore
