#pragma once

// The core library's settings store: simple persisted flags and the stored form of the
// configuration tree, as text under text keys. Values live in memory and in the core's
// database; readers see a write at once, and it reaches the database off the caller's thread.
//
// The mutex is recursive because the typed helpers below hold it for a whole read-or-write and
// call readString/writeString, which take it again.

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qvncore {

class Database;

class Settings {
public:
    static Settings& settings();

    std::recursive_mutex& mutex() { return mutex_; }

    // The stored text, or `defaultValue` when the key was never written.
    std::string readString(const std::string& key, const std::string& defaultValue);
    // Stores the text and writes it (RowWriter: at once when the store is free, later when it is
    // busy); false when there is no database to write it to or the database refused it (the
    // value is still kept for this run; the refused key is logged once and the user told once
    // through the core's system errors).
    bool writeString(const std::string& key, const std::string& value);
    // Every stored key, in ascending order.
    std::vector<std::string> getKeys();

    // Typed forms; the supported types are specialised below and beside their classes.
    template <class T> const T& write(const std::string& key, const T& value);
    template <class T> T read(const std::string& key, const T& defaultValue);

    // Core start-up and shutdown: load every stored value from `database` (none: memory only)
    // and forget them again.
    void attach(Database* database);
    void detach();
    // A store that could not be opened at start and can be now: its values are loaded, and
    // the values written meanwhile (kept in memory) are written into it and win.
    void adopt(Database* database);
    // While the store cannot be opened (another program holds it, the disk refuses writes), the
    // values it holds as far as they can be read: they are what the user chose, and are not
    // written again when the store comes back.
    void showStored(Database& reader);

private:
    std::recursive_mutex mutex_;
    std::map<std::string, std::string> values_;
    // Written while there was no database: what adopt() writes.
    std::set<std::string> unstored_;
    Database* database_ = nullptr;
};

// Reads a decimal integer the way `std::istream >> int` does: leading blanks skipped, reading
// stops at the first character that cannot continue the number. No number: none. Out of range:
// the nearest limit, flagged through `outOfRange`.
struct StreamInteger {
    std::optional<int> value;
    bool outOfRange = false;
};
inline StreamInteger parseStreamInteger(const std::string& text) {
    std::istringstream in(text);
    int parsed = 0;
    in >> parsed;
    if (!in.fail()) {
        return {parsed, false};
    }
    // After a failed extraction the stream stores 0 for "no number" and the limit for a number
    // out of range.
    if (parsed == 0) {
        return {std::nullopt, false};
    }
    return {parsed, true};
}

template <> inline const bool& Settings::write<bool>(const std::string& key, const bool& value) {
    std::lock_guard lock(mutex_);
    writeString(key, value ? "1" : "0");
    return value;
}

template <> inline bool Settings::read<bool>(const std::string& key, const bool& defaultValue) {
    std::lock_guard lock(mutex_);
    const std::string text = readString(key, defaultValue ? "1" : "0");
    if (text.empty()) {
        return defaultValue;
    }
    const StreamInteger number = parseStreamInteger(text);
    if (!number.value || number.outOfRange) {
        return defaultValue;
    }
    if (*number.value == 0) {
        return false;
    }
    if (*number.value == 1) {
        return true;
    }
    return defaultValue;
}

} // namespace qvncore
