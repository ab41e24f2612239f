// A store that SQLite finds damaged is set aside, never deleted: the user hears once where it is
// kept, and what could still be read from it (the saved workspaces above all) is taken over into
// the new one instead of a start from nothing.

#include "qvncore/Core.h"
#include "qvncore/Screenshot.h"
#include "qvncore/Settings.h"
#include "qvncore/WindowPlaces.h"
#include "qvncore/WorkspaceManager.h"
#include "support/QuorvaneTest.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace qvncore;

namespace {

namespace fs = std::filesystem;

void collectDamageReport(void* context, const char* message, bool) {
    static_cast<std::vector<std::string>*>(context)->push_back(message);
}

int64_t firstNumberOf(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return value;
}

class DamagedStoreTest : public quorvane::testing::QuorvaneTest {
protected:
    fs::path databasePath() const { return fs::path(applicationSupportPath()) / "qvncore.sqlite"; }

    // Two saved workspaces, a setting, and window places over several pages; then the core
    // stops and everything is in the database file.
    void storeSomething() {
        for (const char* name : {"Left", "Right"}) {
            WorkspaceManager::updateCurrentWorkspace([&](Workspace& w) { w.name = name; });
            ASSERT_TRUE(WorkspaceManager::saveAs(name, true));
        }
        ASSERT_TRUE(Settings::settings().writeString("someSetting", "as stored"));
        runUntilIdle();
        Core::deinit();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
        const std::string rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                 "WHERE i < 40) INSERT INTO \"" +
                                 std::string(WindowPlaces::kTable) +
                                 "\" SELECT 'window ' || i, hex(randomblob(900)) FROM n";
        ASSERT_EQ(sqlite3_exec(db, rows.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // Overwrites the page whose number `pageQuery` answers, as a bad sector would.
    void overwritePage(const std::string& pageQuery) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
        const int64_t size = firstNumberOf(db, "PRAGMA page_size");
        const int64_t number = firstNumberOf(db, pageQuery);
        sqlite3_close(db);
        ASSERT_GT(size, 0);
        ASSERT_GT(number, 1);
        std::fstream file(databasePath(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp((number - 1) * size);
        const std::string garbage(static_cast<size_t>(size), '\xAB');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
        ASSERT_TRUE(file.good());
    }

    // The first page of the window places' table.
    void damageWindowPlaces() {
        overwritePage("SELECT rootpage FROM sqlite_master WHERE name = '" +
                      std::string(WindowPlaces::kTable) + "'");
    }

    std::vector<std::string> startAndListen() {
        EXPECT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
        std::vector<std::string> told;
        Core::onSystemErrorC(&collectDamageReport, &told);
        return told;
    }

    // `count` saved workspaces, each with a picture of its own (as a saved desktop has), so
    // that their rows run over many pages; a setting and the session beside them.
    void storeWorkspaces(int count) {
        for (int i = 0; i < count; ++i) {
            WorkspaceManager::updateCurrentWorkspace([&](Workspace& w) {
                w.name = "Desk " + std::to_string(i);
                std::vector<unsigned char> picture(3000 + static_cast<size_t>(i % 7) * 2500);
                for (size_t b = 0; b < picture.size(); ++b) {
                    picture[b] =
                        static_cast<unsigned char>((b * 131 + static_cast<size_t>(i)) % 251);
                }
                w.setScreenshot(Screenshot::fromEncoded(std::move(picture)));
            });
            ASSERT_TRUE(WorkspaceManager::saveAs("Desk " + std::to_string(i), true));
        }
        ASSERT_TRUE(Settings::settings().writeString("someSetting", "as stored"));
        runUntilIdle();
        Core::deinit();
    }

    // The store's saved workspaces by their row keys, asked of SQLite one key at a time: the
    // rows a reader can still have whole once the file is cut.
    static std::map<int64_t, std::string> namesByKey(const fs::path& file,
                                                     const std::map<int64_t, std::string>& keys) {
        sqlite3* db = nullptr;
        std::map<int64_t, std::string> names;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_db_config(db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
            for (const auto& [key, unused] : keys) {
                sqlite3_stmt* row = nullptr;
                const std::string sql = "SELECT name, length(screenshot), screenshot FROM "
                                        "workspaces WHERE rowid = " +
                                        std::to_string(key);
                if (sqlite3_prepare_v2(db, sql.c_str(), -1, &row, nullptr) == SQLITE_OK &&
                    sqlite3_step(row) == SQLITE_ROW) {
                    names[key] = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
                }
                sqlite3_finalize(row);
            }
        }
        sqlite3_close(db);
        return names;
    }

    // A leaf page halfway through the saved workspaces' tree.
    void overwriteMiddleLeafOfWorkspaces() {
        const std::string leaves = " FROM dbstat WHERE name = 'workspaces' AND pagetype = 'leaf'";
        overwritePage("SELECT pageno" + leaves +
                      " ORDER BY path LIMIT 1 OFFSET (SELECT count(*) / 2" + leaves + ")");
    }

    std::map<int64_t, std::string> storedNames() const {
        sqlite3* db = nullptr;
        std::map<int64_t, std::string> names;
        EXPECT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT rowid, name FROM workspaces", -1, &rows, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(rows) == SQLITE_ROW) {
                names[sqlite3_column_int64(rows, 0)] =
                    reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
            }
        }
        sqlite3_finalize(rows);
        sqlite3_close(db);
        return names;
    }

    // How many saved workspaces a plain read of the cut file gives before it stops.
    static int readInOnePass(const fs::path& file) {
        sqlite3* db = nullptr;
        int rows = 0;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_db_config(db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
            sqlite3_stmt* all = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT name, screenshot FROM workspaces", -1, &all,
                                   nullptr) == SQLITE_OK) {
                while (sqlite3_step(all) == SQLITE_ROW) {
                    rows += 1;
                }
            }
            sqlite3_finalize(all);
        }
        sqlite3_close(db);
        return rows;
    }

    static std::vector<std::string> savedNames() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < WorkspaceManager::workspacesCount(); ++i) {
            names.push_back(WorkspaceManager::workspaceAt(i)->name);
        }
        return names;
    }
};

TEST_F(DamagedStoreTest, WhatStillReadsIsTakenOverAndTheUserIsToldOnceWhereTheOldFileIs) {
    storeSomething();
    damageWindowPlaces();

    const auto told = startAndListen();
    const std::string kept = databasePath().string() + ".damaged";
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"Left", "Right"}));
    EXPECT_EQ(Settings::settings().readString("someSetting", "lost"), "as stored");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("The database " + databasePath().string() + " was damaged ("),
              std::string::npos)
        << told[0];
    EXPECT_NE(told[0].find("It is kept as " + kept +
                           ", and a new one took its place. What "
                           "could still be read was taken over: 2 saved workspaces and "),
              std::string::npos)
        << told[0];

    // The new store is whole: the next start says nothing and has the same.
    Core::deinit();
    EXPECT_TRUE(startAndListen().empty());
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"Left", "Right"}));

    // Damaged again: the first damaged file stays, the second is kept beside it.
    Core::deinit();
    damageWindowPlaces();
    const auto again = startAndListen();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0].find("It is kept as " + kept + "-2,"), std::string::npos) << again[0];
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"Left", "Right"}));
}

// A store cut short (`truncate`, a copy that ran out of space) still has its list of tables and
// whole rows on the pages that are there; SQLite refuses the file as a whole, since its header
// counts more pages than the file holds. A page overwritten in the middle of the saved
// workspaces stops a plain read there, while the rows on the pages after it are whole.
TEST_F(DamagedStoreTest, EveryRowThatIsStillWholeIsTakenOver) {
    enum class Damage { cutInHalf, leafOverwritten };
    const struct {
        int count;
        Damage damage;
    } cases[] = {{51, Damage::cutInHalf}, {400, Damage::cutInHalf}, {400, Damage::leafOverwritten}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) +
                     (c.damage == Damage::cutInHalf ? " cut in half" : " leaf overwritten"));
        fs::remove_all(applicationSupportPath());
        restartCore();
        storeWorkspaces(c.count);
        const auto stored = storedNames();
        ASSERT_EQ(stored.size(), static_cast<size_t>(c.count));
        if (c.damage == Damage::cutInHalf) {
            fs::resize_file(databasePath(), fs::file_size(databasePath()) / 2);
        } else {
            overwriteMiddleLeafOfWorkspaces();
        }
        const fs::path copy = fs::path(homePath().toStdString()) / "damaged-copy.sqlite";
        fs::copy_file(databasePath(), copy, fs::copy_options::overwrite_existing);
        const auto whole = namesByKey(copy, stored);
        ASSERT_FALSE(whole.empty());
        ASSERT_LT(whole.size(), stored.size());
        if (c.damage == Damage::leafOverwritten) {
            ASSERT_GT(whole.size(), static_cast<size_t>(readInOnePass(copy)));
        }

        const auto told = startAndListen();
        std::vector<std::string> expected;
        for (const auto& [key, name] : whole) {
            expected.push_back(name);
        }
        EXPECT_EQ(savedNames(), expected);
        EXPECT_EQ(Settings::settings().readString("someSetting", "lost"), "as stored");
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("What could still be read was taken over: " +
                               std::to_string(whole.size()) + " saved workspaces and "),
                  std::string::npos)
            << told[0];
        Core::deinit();
    }
}

// Garbage throughout, or the first page zeroed: that page holds the file's layout and its list
// of tables, without which no row can be told from another.
TEST_F(DamagedStoreTest, AFileOfWhichNothingReadsIsSaidToBeSo) {
    for (const bool firstPageOnly : {false, true}) {
        SCOPED_TRACE(firstPageOnly ? "first page zeroed" : "garbage");
        fs::remove_all(applicationSupportPath());
        restartCore();
        storeSomething();
        if (firstPageOnly) {
            std::fstream file(databasePath(), std::ios::in | std::ios::out | std::ios::binary);
            const std::string zeros(4096, '\0');
            file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
            ASSERT_TRUE(file.good());
        } else {
            std::ofstream garbage(databasePath(), std::ios::binary | std::ios::trunc);
            garbage << "not a database any more";
        }
        const auto told = startAndListen();
        EXPECT_EQ(WorkspaceManager::workspacesCount(), 0);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("It is kept as " + databasePath().string() +
                               ".damaged, and a new one took its place. Nothing could be read "
                               "from it: settings and saved workspaces start afresh."),
                  std::string::npos)
            << told[0];
        Core::deinit();
    }
}

} // namespace
