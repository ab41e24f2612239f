// A store that a newer version wrote: tables, columns and a layout version of its own. This
// version writes only its own columns, so the newer version finds its data again; a store it
// cannot write that way is read only, and the user is told why.

#include "qvncore/Core.h"
#include "qvncore/Settings.h"
#include "qvncore/WorkspaceManager.h"
#include "support/QuorvaneTest.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace qvncore;

namespace {

namespace fs = std::filesystem;

// The rows a query answers, each row's columns joined by "|".
std::vector<std::string> storedRows(const fs::path& database, const std::string& sql) {
    // Failures come back as a row of text, so a comparison in a test prints the reason instead of
    // just an empty list.
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    // Read only, so a check cannot alter the store, and a missing file is an error instead of
    // being created empty.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed too;
        // closing a null one does nothing.
        sqlite3_close(db);
        return {"cannot open"};
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    }
    // The statement stays null when the SQL did not compile, so the loop is skipped and the error
    // row is the whole answer.
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // An SQL NULL arrives as a null pointer, from which no std::string may be built. It is
            // written as NULL, so a column that lost its value shows up in a comparison.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            row += (i == 0 ? "" : "|") + std::string(text ? text : "NULL");
        }
        rows.push_back(row);
    }
    // Must come before the close: sqlite3_close refuses while a statement is still open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Runs several statements separated by semicolons and stops at the first that fails. It may only
// be used while the core is stopped, so that the layout does not change under an open store.
bool changeStore(const fs::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        // Read before the close, because the text belongs to the connection.
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    }
    sqlite3_close(db);
    return ok;
}

void collectNewerStoreReport(void* context, const char* message, bool) {
    static_cast<std::vector<std::string>*>(context)->push_back(message);
}

class NewerStoreTest : public quorvane::testing::QuorvaneTest {
protected:
    fs::path databasePath() const { return fs::path(applicationSupportPath()) / "qvncore.sqlite"; }

    // Two saved workspaces, the second one current, and a setting; then the core stops.
    void storeAsThisVersion() {
        for (const char* name : {"Left", "Right"}) {
            WorkspaceManager::updateCurrentWorkspace([&](Workspace& w) { w.name = name; });
            ASSERT_TRUE(WorkspaceManager::saveAs(name, true));
        }
        ASSERT_TRUE(Settings::settings().writeString("someSetting", "as stored"));
        runUntilIdle();
        Core::deinit();
    }
    // Gives the first match, or an empty id when no saved workspace has the name.
    std::string idOf(const std::string& name) {
        for (int32_t i = 0; i < WorkspaceManager::workspacesCount(); ++i) {
            if (WorkspaceManager::workspaceAt(i)->name == name) {
                return WorkspaceManager::workspaceAt(i)->id;
            }
        }
        return {};
    }
};

TEST_F(NewerStoreTest, EveryWriteKeepsWhatTheNewerVersionKeepsBesideThisVersionsColumns) {
    storeAsThisVersion();
    // The added columns accept NULL, so rows can still be inserted by a version that does not know
    // them. That is what sets this layout apart from the first unwritable case below.
    ASSERT_TRUE(changeStore(databasePath(), R"(
        ALTER TABLE workspaces ADD COLUMN color TEXT;
        UPDATE workspaces SET color = 'red';
        ALTER TABLE session ADD COLUMN color TEXT;
        UPDATE session SET color = 'blue';
        ALTER TABLE settings ADD COLUMN origin TEXT;
        UPDATE settings SET origin = 'newer';
        CREATE TABLE gadgets (name TEXT);
        INSERT INTO gadgets VALUES ('kept');
        PRAGMA user_version = 7;)"));

    ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
    ASSERT_TRUE(WorkspaceManager::isStored());
    // Every kind of write this version makes to a saved workspace, the session and a setting.
    ASSERT_TRUE(WorkspaceManager::openSavedWorkspace(idOf("Left")));
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.tags = {"edited"}; });
    ASSERT_TRUE(WorkspaceManager::save().empty());
    // A copy, changed and stored while the other workspace is current: its name changes and its
    // tags stay [].
    Workspace renamed = *WorkspaceManager::getWorkspace(idOf("Right"));
    renamed.name = "Renamed";
    ASSERT_TRUE(WorkspaceManager::saveMetadata(renamed));
    ASSERT_TRUE(WorkspaceManager::saveCurrentScreenshot());
    ASSERT_TRUE(Settings::settings().writeString("someSetting", "changed"));
    runUntilIdle();
    // Stopped first, so that the separate connection of storedRows reads what was finally stored.
    Core::deinit();

    // Replacing a whole row, as INSERT OR REPLACE does, would drop the unknown column's value and
    // give "Left|["edited"]|NULL". The color surviving shows that existing rows are updated in
    // place.
    EXPECT_EQ(
        storedRows(databasePath(), "SELECT name, tags, color FROM workspaces ORDER BY position"),
        (std::vector<std::string>{"Left|[\"edited\"]|red", "Renamed|[]|red"}));
    EXPECT_EQ(storedRows(databasePath(), "SELECT name, color FROM session"),
              (std::vector<std::string>{"Left|blue"}));
    EXPECT_EQ(
        storedRows(databasePath(), "SELECT value, origin FROM settings WHERE key = 'someSetting'"),
        (std::vector<std::string>{"changed|newer"}));
    EXPECT_EQ(storedRows(databasePath(), "SELECT name FROM gadgets"),
              (std::vector<std::string>{"kept"}));
    // Lowering the number to this version's own would misstate the layout to the newer version.
    EXPECT_EQ(storedRows(databasePath(), "PRAGMA user_version"), (std::vector<std::string>{"7"}));
}

// Layouts this version cannot write without losing or breaking the newer version's rows.
struct UnwritableCase {
    const char* name;
    const char* change;
    // The part of the report, after the general sentence, that names what is wrong with the
    // layout.
    const char* said;
};

// The first and last cases rebuild a table, since SQLite's ALTER TABLE can neither add a NOT NULL
// column without a default nor change a primary key. The first copies with SELECT *, which matches
// by position, so its column list must keep the stored order with color last. In the last, key
// alone no longer identifies a row, because two profiles may hold the same key.
const UnwritableCase kUnwritable[] = {
    {"a new column that needs a value",
     "CREATE TABLE rebuilt AS SELECT *, 'red' AS color FROM workspaces; DROP TABLE workspaces; "
     "CREATE TABLE workspaces (position INTEGER NOT NULL, id TEXT PRIMARY KEY NOT NULL, name "
     "TEXT NOT NULL, tags TEXT NOT NULL, numTimesOpened INTEGER NOT NULL, dateCreated INTEGER "
     "NOT NULL, lastOpened INTEGER NOT NULL, lastSaved INTEGER NOT NULL, arrangement TEXT NOT "
     "NULL, modified INTEGER NOT NULL, settings TEXT NOT NULL, wallpaperPath TEXT NOT NULL, "
     "screenshot BLOB, color TEXT NOT NULL); INSERT INTO workspaces SELECT * FROM rebuilt; "
     "DROP TABLE rebuilt",
     "its table workspaces needs a value for the column color"},
    {"a column of this version's gone", "ALTER TABLE workspaces DROP COLUMN wallpaperPath",
     "its table workspaces has no column wallpaperPath"},
    {"rows keyed otherwise",
     "CREATE TABLE rebuilt AS SELECT * FROM settings; DROP TABLE settings; CREATE TABLE settings "
     "(key TEXT NOT NULL, value TEXT NOT NULL, profile TEXT NOT NULL DEFAULT '', PRIMARY KEY "
     "(key, profile)); INSERT INTO settings (key, value) SELECT key, value FROM rebuilt; DROP "
     "TABLE rebuilt",
     "the rows of its table settings are keyed otherwise"},
};

TEST_F(NewerStoreTest, ALayoutThisVersionCannotWriteIsReadOnlyAndTheUserIsToldWhy) {
    storeAsThisVersion();
    // Kept untouched as the starting point of each case, so one case's change does not carry over
    // to the next.
    const fs::path stored = fs::path(homePath().toStdString()) / "as-stored.sqlite";
    fs::copy_file(databasePath(), stored);
    for (const auto& c : kUnwritable) {
        SCOPED_TRACE(c.name);
        // What the last case's reading left beside the file belongs to that file.
        for (const char* suffix : {"-wal", "-shm"}) {
            fs::remove(databasePath().string() + suffix);
        }
        fs::copy_file(stored, databasePath(), fs::copy_options::overwrite_existing);
        // The version is set last: if the change itself fails, the SQL stops there and the case
        // ends at this assertion.
        ASSERT_TRUE(
            changeStore(databasePath(), c.change + std::string("; PRAGMA user_version = 9")));
        const auto before = storedRows(databasePath(), "SELECT * FROM settings");

        ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
        std::vector<std::string> told;
        // Registered after the start, so what went wrong during init must still reach a listener
        // that comes late.
        Core::onSystemErrorC(&collectNewerStoreReport, &told);
        EXPECT_FALSE(WorkspaceManager::isStored());
        std::string all;
        // Joined, so the checks do not depend on how many reports there are or in which order they
        // come.
        for (const auto& message : told) {
            all += message + "\n";
        }
        EXPECT_NE(all.find("can be read but not written (it was written by a newer version "
                           "of Quorvane: " +
                           std::string(c.said)),
                  std::string::npos)
            << all;
        // The folder and the file can be written: only the newer version's layout stands in
        // the way, and that is what the user is told will lift it.
        EXPECT_NE(all.find("only the newer version that wrote it can write to it"),
                  std::string::npos)
            << all;
        EXPECT_EQ(all.find("until the folder can be written"), std::string::npos) << all;
        // What the newer version stored is offered, and nothing is written over it.
        EXPECT_EQ(Settings::settings().readString("someSetting", "lost"), "as stored");
        Settings::settings().writeString("someSetting", "changed");
        // save returns its refusals, so an empty result would mean that it claims to have stored
        // the workspace.
        EXPECT_FALSE(WorkspaceManager::save().empty());
        runUntilIdle();
        Core::deinit();
        EXPECT_EQ(storedRows(databasePath(), "SELECT * FROM settings"), before);
        EXPECT_EQ(storedRows(databasePath(), "PRAGMA user_version"),
                  (std::vector<std::string>{"9"}));
    }
}

} // namespace
