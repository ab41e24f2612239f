#include "qvncore/Settings.h"

#include "qvncore/Logger.h"

#include "qvncore/Database.h"

namespace qvncore {

namespace {
const char* const kTable = "settings";
}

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
    return database_->put(kTable, key, value);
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
    for (auto& [key, value] : database_->readAll(kTable)) {
        values_[key] = std::move(value);
    }
    for (auto& [key, value] : written) {
        database_->put(kTable, key, value);
        values_[key] = std::move(value);
    }
}

void Settings::detach() {
    std::lock_guard lock(mutex_);
    values_.clear();
    database_ = nullptr;
}

} // namespace qvncore
