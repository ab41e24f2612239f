// A store that SQLite finds damaged is set aside, never deleted: the user hears once where it is
// kept, and what could still be read from it (the saved workspaces above all) is taken over into
// the new one instead of a start from nothing.

#include "qvncore/Core.h"
#include "qvncore/Settings.h"
#include "qvncore/WindowPlaces.h"
#include "qvncore/WorkspaceManager.h"
#include "support/QuorvaneTest.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

    // Overwrites the first page of the window places' table, as a bad sector would.
    void damageWindowPlaces() {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
        const int64_t page = firstNumberOf(db, "PRAGMA page_size");
        const int64_t root = firstNumberOf(db, "SELECT rootpage FROM sqlite_master WHERE name = '" +
                                                   std::string(WindowPlaces::kTable) + "'");
        sqlite3_close(db);
        ASSERT_GT(page, 0);
        ASSERT_GT(root, 1);
        std::fstream file(databasePath(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp((root - 1) * page);
        const std::string garbage(static_cast<size_t>(page), '\xAB');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
        ASSERT_TRUE(file.good());
    }

    std::vector<std::string> startAndListen() {
        EXPECT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
        std::vector<std::string> told;
        Core::onSystemErrorC(&collectDamageReport, &told);
        return told;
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

TEST_F(DamagedStoreTest, AFileOfWhichNothingReadsIsSaidToBeSo) {
    storeSomething();
    {
        std::ofstream garbage(databasePath(), std::ios::binary | std::ios::trunc);
        garbage << "not a database any more";
    }
    const auto told = startAndListen();
    EXPECT_EQ(WorkspaceManager::workspacesCount(), 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("It is kept as " + databasePath().string() +
                           ".damaged, and a new one took its place. Nothing could be read from "
                           "it: settings and saved workspaces start afresh."),
              std::string::npos)
        << told[0];
}

} // namespace
