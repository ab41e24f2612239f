#pragma once

// How many rows a table of a store on disk holds, read the way another program would: opened
// read-only, apart from any connection the program under test keeps. -1 where the store cannot
// be read (no file yet, no such table).

#include <sqlite3.h>

#include <cstdlib>
#include <string>

namespace quorvane::testing {

inline int storeRows(const std::string& file, const std::string& table) {
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const std::string sql = "SELECT count(*) FROM " + table;
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int, char** values, char**) {
                *static_cast<int*>(out) = std::atoi(values[0]);
                return 0;
            },
            &rows, nullptr);
    }
    sqlite3_close(db);
    return rows;
}

} // namespace quorvane::testing
