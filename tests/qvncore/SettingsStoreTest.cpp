/*
 * Checks that what the core keeps in its SQLite file survives restarts, and what happens when that
 * file is damaged, locked, read-only or on a full disk. A typical test writes through the core,
 * stops or restarts it, sometimes tampers with the file in between, and then reads back through
 * the core or through a separate SQLite connection. One fixture supplies the path and bytes of the
 * file, and a second one builds on it to play another program that holds the database lock. Order
 * matters: the core is stopped before its file is replaced, and deferred writes are expected on
 * disk only after the lock is released and the test's clock and queues have moved on.
 */
#include "platform/Dispatch.h"
#include "qvncore/Core.h"
#include "qvncore/Database.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/Message.h"
#include "qvncore/Settings.h"
#include "qvncore/WorkspaceManager.h"
#include "support/FileModesEnforced.h"
#include "support/FullDisk.h"
#include "support/MessageFeedWriter.h"
#include "support/QuorvaneTest.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>

using namespace qvncore;
using quorvane::testing::QuorvaneTest;

namespace {

namespace fs = std::filesystem;

// Tests append suffixes such as ".damaged" or "-journal" to the whole path, so the file set aside
// is qvncore.sqlite.damaged next to the original.
class SettingsStoreTest : public QuorvaneTest {
protected:
    fs::path databasePath() const { return fs::path(applicationSupportPath()) / "qvncore.sqlite"; }
    // Reads in binary mode so that contents can be compared byte for byte. A file that cannot be
    // opened gives an empty string, so check that it exists when that difference matters.
    static std::string bytesOf(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(SettingsStoreTest, ValuesSurviveARestartOfTheCore) {
    Settings& store = Settings::settings();
    // Shows that the key is absent beforehand, so the value found after the restart can come only
    // from the write below.
    EXPECT_EQ(store.readString("IsFirstSaveCompleted", "fallback"), "fallback");
    EXPECT_TRUE(store.writeString("IsFirstSaveCompleted", "1"));
    // A non-ASCII letter, quotes and a line break would each expose a mistake in encoding or
    // escaping.
    EXPECT_TRUE(store.writeString("name", "Zoë's \"desk\"\nsecond line"));

    restartCore();

    // The default is empty here and differs from the stored value, so a lost setting cannot pass
    // by way of its default.
    EXPECT_EQ(store.readString("IsFirstSaveCompleted", ""), "1");
    EXPECT_EQ(store.readString("name", ""), "Zoë's \"desk\"\nsecond line");
    const auto keys = store.getKeys();
    EXPECT_NE(std::find(keys.begin(), keys.end(), "IsFirstSaveCompleted"), keys.end());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

// A stored text counts as a bool when the integer at its start is exactly 0 or 1; anything else
// gives the caller's default. Leading blanks are skipped and trailing text is ignored, so " 0" is
// false and "1abc" is true.
TEST_F(SettingsStoreTest, ReadBoolAcceptsOnlyZeroAndOneAsStreamIntegers) {
    struct Case {
        const char* stored;
        bool defaultValue;
        bool expected;
    };
    // Accepted texts are paired with the opposite default, so returning the default would fail.
    // For "2" both defaults are tried: treating nonzero as true would give true for the first,
    // where false is expected. "99999999999" does not fit a 32-bit int, so it counts as
    // unreadable.
    const Case cases[] = {
        {"1", false, true},
        {"0", true, false},
        {" 0", true, false},
        {"1abc", false, true},
        {"true", false, false},
        {"true", true, true},
        {"false", true, true},
        {"2", false, false},
        {"2", true, true},
        {"-1", true, true},
        {"", true, true},
        {"", false, false},
        {"99999999999", false, false},
    };
    Settings& store = Settings::settings();
    for (const auto& c : cases) {
        // The same key is overwritten on every pass, so each case also replaces the previous
        // value.
        store.writeString("flag", c.stored);
        EXPECT_EQ(store.read<bool>("flag", c.defaultValue), c.expected)
            << "stored \"" << c.stored << "\", default " << c.defaultValue;
    }
    EXPECT_FALSE(store.read<bool>("never written", false));
    EXPECT_TRUE(store.read<bool>("never written", true));
}

TEST_F(SettingsStoreTest, WriteBoolStoresOneOrZero) {
    Settings& store = Settings::settings();
    EXPECT_TRUE(store.write<bool>("hasShownBrowserAdapterDialog", true));
    EXPECT_EQ(store.readString("hasShownBrowserAdapterDialog", ""), "1");
    // The result is the value that was written, not a report of success: writing false returns
    // false although "0" is stored, as the next check shows.
    EXPECT_FALSE(store.write<bool>("hasShownBrowserAdapterDialog", false));
    EXPECT_EQ(store.readString("hasShownBrowserAdapterDialog", ""), "0");
}

TEST_F(SettingsStoreTest, DamagedDatabaseIsMovedAsideAndReplacedByDefaults) {
    Settings::settings().writeString("kept", "yes");
    // The core must let go of the file before it is overwritten, or the damage would be done
    // beneath an open connection.
    Core::deinit();
    {
        std::ofstream garbage(databasePath(), std::ios::binary | std::ios::trunc);
        garbage << "this is not a database, just text that lost its header";
    }

    // Damage to the file must not keep the core from starting: init still succeeds, with an empty
    // store.
    ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));

    EXPECT_EQ(Settings::settings().readString("kept", "gone"), "gone");
    const fs::path aside = databasePath().string() + ".damaged";
    ASSERT_TRUE(fs::exists(aside));
    std::ifstream saved(aside);
    std::string content((std::istreambuf_iterator<char>(saved)), {});
    EXPECT_EQ(content, "this is not a database, just text that lost its header");
    EXPECT_TRUE(log().contains("Core: moved the damaged database to " + aside.string() +
                               "; starting from the default configuration"));

    // The fresh database works and keeps what is written from now on.
    EXPECT_TRUE(Settings::settings().writeString("after", "1"));
    // A second start must accept the replacement as a sound database. If it were set aside as
    // well, "after" would be lost.
    restartCore();
    EXPECT_EQ(Settings::settings().readString("after", ""), "1");
}

// The file is a valid SQLite database, so opening it succeeds. What gives it away is its settings
// table, which has the columns name and payload where the core's own has key and value.
TEST_F(SettingsStoreTest, DatabaseWithForeignTablesIsSetAsideToo) {
    Core::deinit();
    // Without this, sqlite3_open would open the core's existing database and CREATE TABLE would
    // fail on the settings table already there.
    fs::remove(databasePath());
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath().c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, "CREATE TABLE settings (name TEXT, payload BLOB)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(handle);
    // Taken after the handle is closed and before the core starts, so the comparison below would
    // reveal any change the core made to the file while inspecting it.
    const std::string found = bytesOf(databasePath());

    ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
    EXPECT_TRUE(fs::exists(databasePath().string() + ".damaged"));
    EXPECT_EQ(bytesOf(databasePath().string() + ".damaged"), found)
        << "the file set aside is the one that was found, byte for byte";
    EXPECT_TRUE(Settings::settings().writeString("k", "v"));
    restartCore();
    EXPECT_EQ(Settings::settings().readString("k", ""), "v");
}

TEST_F(SettingsStoreTest, SecondDamagedDatabaseDoesNotOverwriteTheFirst) {
    // The first pass leaves qvncore.sqlite.damaged. The second finds that name taken and must move
    // its file to qvncore.sqlite.damaged-2.
    for (int run = 0; run < 2; ++run) {
        Core::deinit();
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the core opens it.
        std::ofstream(databasePath(), std::ios::trunc) << "broken " << run;
        ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
    }
    EXPECT_TRUE(fs::exists(databasePath().string() + ".damaged"));
    EXPECT_TRUE(fs::exists(databasePath().string() + ".damaged-2"));
}

// An empty support path means there is no file at all. A false result from writeString then says
// that the value is not on disk, not that it was dropped: it can still be read during this run.
TEST_F(SettingsStoreTest, WithoutADirectoryValuesStayInMemoryAndWritesReportFailure) {
    Core::deinit();
    ASSERT_TRUE(Core::init("1.0.0 (1)", "", "", 0));
    EXPECT_FALSE(Settings::settings().writeString("k", "v"));
    EXPECT_EQ(Settings::settings().readString("k", ""), "v");
}

TEST_F(SettingsStoreTest, UnwritableDirectoryIsLoggedAndTheCoreStillStarts) {
    Core::deinit();
    // A file where the directory should be.
    const fs::path blocked = fs::path(homePath().toStdString()) / "blocked";
    std::ofstream(blocked) << "x";
    // No directory can be created beneath a regular file, whatever the user's rights, so this
    // failure does not depend on who runs the test.
    ASSERT_TRUE(Core::init("1.0.0 (1)", (blocked / "support").string(), "", 0));
    EXPECT_FALSE(Settings::settings().writeString("k", "v"));
    // Nothing can reach the disk, so no save is reported as done.
    EXPECT_EQ(WorkspaceManager::save().count(WorkspaceSetting::storage), 1u);
    // A refused save must not leave an entry in memory either, hence the count of zero below.
    EXPECT_FALSE(WorkspaceManager::saveAs("Lost", true));
    EXPECT_EQ(WorkspaceManager::workspacesCount(), 0);
    // Only the beginning of the line is compared, up to and including the path; what follows it is
    // left open.
    bool logged = false;
    for (const auto& text : log().texts()) {
        logged = logged ||
                 text.rfind("Core: could not create " + (blocked / "support").string(), 0) == 0;
    }
    EXPECT_TRUE(logged);
}

TEST_F(SettingsStoreTest, FeatureStateComesFromTheStoreUnlessOverridden) {
    Settings& store = Settings::settings();
    store.writeString(FeatureFlags::stateKey(Feature::desktopPanels), "2");
    store.writeString(FeatureFlags::betaKey(Feature::desktopPanels), "1");
    // The flags are read back after a restart, so the state 2 (hidden) and the beta mark 1 come
    // from the store.
    restartCore();
    EXPECT_EQ(FeatureFlags::featureState(Feature::desktopPanels), FeatureFlag::State::hidden);
    EXPECT_TRUE(FeatureFlags::featureBeta(Feature::desktopPanels));

    // A state set at run time wins over the stored 2, and Core reports the same state as
    // FeatureFlags.
    FeatureFlags::setFeatureState(Feature::desktopPanels, FeatureFlag::State::disabled);
    EXPECT_EQ(Core::featureState(Feature::desktopPanels), FeatureFlag::State::disabled);

    // A stored 7 is read as enabled. That result also shows that the override does not outlive the
    // restart, since it would have given disabled.
    store.writeString(FeatureFlags::stateKey(Feature::desktopPanels), "7");
    restartCore();
    EXPECT_EQ(FeatureFlags::featureState(Feature::desktopPanels), FeatureFlag::State::enabled);
}

TEST_F(SettingsStoreTest, LearnedMinimumSizesArePersisted) {
    EXPECT_EQ(Core::applicationMinimumSize("org.example.Editor-2.1").width(), 0);
    Core::setApplicationMinimumSize("org.example.Editor-2.1", 640, 480);
    // Each dimension is judged by itself: the negative width comes back as 0 while the height of
    // 300 is kept.
    Core::setApplicationMinimumSize("org.example.Odd-1", -5, 300);
    restartCore();
    EXPECT_EQ(Core::applicationMinimumSize("org.example.Editor-2.1").width(), 640);
    EXPECT_EQ(Core::applicationMinimumSize("org.example.Editor-2.1").height(), 480);
    EXPECT_EQ(Core::applicationMinimumSize("org.example.Odd-1").width(), 0);
    EXPECT_EQ(Core::applicationMinimumSize("org.example.Odd-1").height(), 300);
    // An application without an entry still reads as 0, so sizes learned for others do not spill
    // over to it.
    EXPECT_EQ(Core::applicationMinimumSize("org.example.Other-1").height(), 0);
}

} // namespace

namespace {

// Adds a second connection to the core's database. Tests take the lock with holdLock(), let it go
// with release(), and look at the committed contents through short-lived readers that bypass the
// core's memory.
class LockedDatabaseTest : public SettingsStoreTest {
protected:
    void SetUp() override {
        SettingsStoreTest::SetUp();
        // The timeout is shared by the whole process, so the value found here is put back in
        // TearDown; otherwise later tests would run with the short wait.
        previousTimeout_ = Database::busyTimeout();
        // A short wait keeps the test quick; the outcome is the same after any wait.
        Database::setBusyTimeout(50);
        // The store is opened again with the short wait in force. Tests that need a longer one
        // also set it and then restart.
        restartCore();
    }
    void TearDown() override {
        // Comes first so that the base fixture's teardown does not meet a database still locked by
        // this test. It does nothing when no lock is held.
        release();
        Database::setBusyTimeout(previousTimeout_);
        SettingsStoreTest::TearDown();
    }

    // Another program takes the database and keeps it locked until release(): against every
    // other connection when `exclusive`, otherwise against other writers.
    void holdLock(bool exclusive) {
        ASSERT_EQ(sqlite3_open(databasePath().c_str(), &other_), SQLITE_OK);
        // In WAL mode BEGIN EXCLUSIVE alone would still let other connections read. The exclusive
        // locking mode shuts them out there too, and it has to be set before the transaction
        // begins.
        if (exclusive) {
            ASSERT_EQ(
                sqlite3_exec(other_, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr),
                SQLITE_OK);
        }
        // BEGIN IMMEDIATE takes the write lock at once but leaves reading possible, which is why
        // the stored values can still be inspected while such a lock is held.
        ASSERT_EQ(sqlite3_exec(other_, exclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        // A real write inside the open transaction. It is committed by release(), so the extra
        // table stays in the file and the core must not mistake it for damage. IF NOT EXISTS lets
        // the lock be taken again on the same file.
        ASSERT_EQ(
            sqlite3_exec(other_, "CREATE TABLE IF NOT EXISTS other (x)", nullptr, nullptr, nullptr),
            SQLITE_OK);
    }
    void release() {
        if (other_) {
            // The commit ends the transaction before the connection closes. Clearing the pointer
            // afterwards makes a second call harmless, as when a test releases the lock itself and
            // TearDown does so again.
            sqlite3_exec(other_, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(other_);
            other_ = nullptr;
        }
    }

    // The name of the auto-saved session as the file holds it now; empty when none.
    std::string storedSessionName() {
        // A new connection for each call sees what has been committed to the file, never what the
        // core merely holds in memory.
        sqlite3* reader = nullptr;
        std::string name;
        if (sqlite3_open(databasePath().c_str(), &reader) == SQLITE_OK) {
            sqlite3_stmt* select = nullptr;
            if (sqlite3_prepare_v2(reader, "SELECT name FROM session WHERE slot = 1", -1, &select,
                                   nullptr) == SQLITE_OK &&
                sqlite3_step(select) == SQLITE_ROW) {
                // Copied right away, because SQLite's text pointer is no longer valid once the
                // statement is finalized.
                name = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
            }
            // Must come before the close: sqlite3_close refuses a connection that still has
            // unfinalized statements. Finalizing a null statement is harmless, so a failed prepare
            // needs no special path.
            sqlite3_finalize(select);
        }
        sqlite3_close(reader);
        return name;
    }

    // The value of `key` in `table` as the file holds it now; empty when none.
    std::string storedValue(const std::string& table, const std::string& key) {
        sqlite3* reader = nullptr;
        std::string value;
        if (sqlite3_open(databasePath().c_str(), &reader) == SQLITE_OK) {
            sqlite3_stmt* select = nullptr;
            // A table name cannot be bound as a parameter, so it is quoted into the text, while
            // the key is bound. A missing table or a failed read gives the same empty result as a
            // missing row, so an empty result alone does not tell which it was.
            const std::string sql = "SELECT value FROM \"" + table + "\" WHERE key = ?1";
            if (sqlite3_prepare_v2(reader, sql.c_str(), -1, &select, nullptr) == SQLITE_OK &&
                sqlite3_bind_text(select, 1, key.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                sqlite3_step(select) == SQLITE_ROW) {
                value = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
            }
            sqlite3_finalize(select);
        }
        sqlite3_close(reader);
        return value;
    }

    bool logMentions(const std::string& part) {
        for (const auto& text : log().texts()) {
            if (text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    // Non-null from holdLock() until release(); it owns the connection and, with it, the lock.
    sqlite3* other_ = nullptr;
    int previousTimeout_ = 0;
};

TEST_F(LockedDatabaseTest, ADatabaseLockedAtStartIsLeftAloneNotTakenForDamage) {
    Settings::settings().writeString("kept", "yes");
    Core::deinit();
    // The exclusive form is needed here: the core must be unable even to read the file at start,
    // which is the situation that could be confused with damage.
    holdLock(true);

    ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
    EXPECT_FALSE(fs::exists(databasePath().string() + ".damaged"));
    EXPECT_TRUE(logMentions("stayed locked by another program"));
    EXPECT_FALSE(logMentions("moved the damaged database"));

    release();
    restartCore();
    // The value is still there, so the locked file was neither replaced nor emptied while the core
    // ran without it.
    EXPECT_EQ(Settings::settings().readString("kept", ""), "yes");
}

// Matches the core's C callback: the context is the vector to fill, and the message is copied into
// a string, so its pointer need not outlive the call.
void collectError(void* context, const char* message, bool /*isFatal*/) {
    static_cast<std::vector<std::string>*>(context)->push_back(message);
}

TEST_F(LockedDatabaseTest, AStoreBusyAtStartIsSaidOnceRefusesSavesAndComesBackOnceFree) {
    ASSERT_TRUE(WorkspaceManager::saveAs("Kept", true));
    Core::deinit();
    holdLock(true);
    ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
    int restored = 0;
    // Counts the announcements, to show that a failed attempt to reopen makes none and a
    // successful one makes exactly one.
    Core::onStorageRestored([&] { ++restored; });

    EXPECT_FALSE(WorkspaceManager::isStored());
    const Validation refused = WorkspaceManager::save();
    ASSERT_EQ(refused.size(), 1u) << "a save that cannot reach the disk is a failed save";
    EXPECT_EQ(refused.begin()->first, WorkspaceSetting::storage);
    EXPECT_FALSE(WorkspaceManager::saveAs("Lost", true));
    EXPECT_FALSE(Settings::settings().writeString("during", "1"));
    // Edited while nothing can be stored. Reopening the store must not replace this session with
    // the one on disk.
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.name = "Edited"; });

    // Said once, to the first one who listens, with a title the dialog files under the database.
    std::vector<std::string> first;
    std::vector<std::string> second;
    Core::onSystemErrorC(&collectError, &first);
    Core::onSystemErrorC(&collectError, &second);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0].find("database"), std::string::npos) << first[0];
    EXPECT_NE(first[0].find("memory"), std::string::npos) << first[0];
    EXPECT_TRUE(second.empty());

    // Moves the clock by one reopen interval so that an attempt falls due, then lets it run. The
    // lock is still held, so this attempt has to fail quietly and leave room for the next.
    advance(Core::kStoreReopenInterval);
    runUntilIdle();
    EXPECT_FALSE(WorkspaceManager::isStored()) << "still held";
    EXPECT_EQ(restored, 0);

    release();
    advance(Core::kStoreReopenInterval);
    runUntilIdle();
    EXPECT_TRUE(WorkspaceManager::isStored());
    EXPECT_EQ(restored, 1);
    // The refused "Lost" does not appear: a rejected saveAs is not carried out later.
    EXPECT_EQ(WorkspaceManager::savedWorkspaceNames(), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(WorkspaceManager::currentWorkspace().name, "Edited") << "this run's work stays";
    EXPECT_TRUE(WorkspaceManager::save().empty());

    restartCore();
    // Unlike the refused workspace, the setting written during the lock reached the file once the
    // store came back, although its write had returned false.
    EXPECT_EQ(Settings::settings().readString("during", ""), "1");
    // The explicit save above stored the edited session as an entry of its own, after "Kept".
    EXPECT_EQ(WorkspaceManager::savedWorkspaceNames(),
              (std::vector<std::string>{"Kept", "Edited"}));
    EXPECT_FALSE(fs::exists(databasePath().string() + ".damaged"));
}

TEST_F(LockedDatabaseTest, AChangeMadeWhileLockedIsWrittenOnceTheLockGoes) {
    // The lock against writers is enough, and it keeps the file readable for storedSessionName().
    holdLock(false);
    // Returns at once: the wait for the lock happens on the global queue.
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.name = "Meanwhile"; });
    runUntilIdle();
    EXPECT_EQ(storedSessionName(), "") << "not written while held";
    release();
    // Gives the deferred write time for another attempt. Releasing the lock does not store
    // anything by itself.
    advance(1.0);
    runUntilIdle();
    EXPECT_EQ(storedSessionName(), "Meanwhile");
}

TEST_F(LockedDatabaseTest, AnAttemptWaitsForNoLockAndChangesNothingWhileTheStoreIsHeld) {
    // The store's usual wait: an attempt that waited for it would hold this test for seconds.
    Database::setBusyTimeout(10000);
    restartCore();
    // Two saved workspaces are needed, with "Other" as the current one, so that opening "Kept" or
    // going back to the previous one would visibly change the current workspace.
    ASSERT_TRUE(WorkspaceManager::saveAs("Kept", true));
    const std::string kept = WorkspaceManager::currentWorkspace().id;
    ASSERT_TRUE(WorkspaceManager::saveAs("Other", true));
    const std::string other = WorkspaceManager::currentWorkspace().id;
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.name = "Typed"; });
    // Lets the auto-save of "Typed" finish before the lock is taken, so nothing is pending when
    // the attempts begin.
    runUntilIdle();
    // Taken while the core's connection is open: against every other writer.
    holdLock(false);

    struct Case {
        const char* name;
        // The result tells whether the attempt succeeded, and the flag tells whether a lock was
        // the reason it did not.
        std::function<bool(bool*)> attempt;
    };
    const Case cases[] = {
        {"save",
         [](bool* busy) {
             return WorkspaceManager::save(busy).empty();
         }},
        {"save as",
         [](bool* busy) {
             return WorkspaceManager::saveAs("Copy", true, busy);
         }},
        {"open",
         [&](bool* busy) {
             return WorkspaceManager::openSavedWorkspace(kept, busy);
         }},
        {"previous",
         [](bool* busy) {
             return WorkspaceManager::previousWorkspace(busy);
         }},
        {"delete",
         [&](bool* busy) {
             return WorkspaceManager::deleteWorkspace(kept, busy);
         }},
        {"new session",
         [](bool* busy) {
             return WorkspaceManager::newSession(busy);
         }},
        {"screenshot",
         [](bool* busy) {
             return WorkspaceManager::saveCurrentScreenshot(busy);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as false on each pass, so a true afterwards was set by this attempt.
        bool busy = false;
        EXPECT_FALSE(c.attempt(&busy));
        EXPECT_TRUE(busy);
        // The same checks follow every attempt: same current workspace, unsaved name intact, same
        // list. A delete or a switch done before the lock was noticed would fail here.
        EXPECT_EQ(WorkspaceManager::currentWorkspace().id, other);
        EXPECT_EQ(WorkspaceManager::currentWorkspace().name, "Typed");
        EXPECT_EQ(WorkspaceManager::savedWorkspaceNames(),
                  (std::vector<std::string>{"Kept", "Other"}));
    }
    EXPECT_FALSE(logMentions("could not")) << "a turned-away attempt is not an error yet";

    release();
    // Starts as true to show that a successful call clears the flag rather than leaving it
    // untouched.
    bool busy = true;
    EXPECT_TRUE(WorkspaceManager::openSavedWorkspace(kept, &busy));
    EXPECT_FALSE(busy);
    restartCore();
    EXPECT_EQ(WorkspaceManager::lastOpenedWorkspaceId(), kept);
}

TEST_F(LockedDatabaseTest, QuittingWaitsAtMostASecondForTheStoreAndLeavesTheLastSessionWhole) {
    // The store's usual wait, which quitting must not take.
    Database::setBusyTimeout(10000);
    restartCore();
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.name = "Written"; });
    runUntilIdle();
    ASSERT_EQ(storedSessionName(), "Written");
    // The queues are not run after this edit, so saving it is still outstanding when the core is
    // stopped.
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.name = "Edited last"; });
    Core::setApplicationMinimumSize("org.example.Editor-2.1", 640, 480);
    holdLock(false);
    // A free store takes a setting at once: this one waits for the lock.
    Settings::settings().writeString("switched", "1");

    const double start = platform::dispatch::monotonicNow();
    Core::deinit();
    const double waited = platform::dispatch::monotonicNow() - start;
    // The lower bound shows that the lock was waited for, the upper one that the wait was shared.
    // Session, settings and window sizes are all pending; three waits in a row would take 3 times
    // kLockWaitAtExit.
    EXPECT_GE(waited, Database::kLockWaitAtExit) << "the lock was waited for";
    EXPECT_LT(waited, Database::kLockWaitAtExit + 0.1);
    EXPECT_LE(Database::kLockWaitAtExit, 1.0);
    // Together: the writes that follow the session's give up at the same moment.
    EXPECT_TRUE(logMentions("could not auto-save the session"));
    EXPECT_TRUE(logMentions("could not write the settings"));
    EXPECT_TRUE(logMentions("could not write the learned window sizes"));
    release();
    EXPECT_EQ(storedSessionName(), "Written") << "the session as it was last written";

    // Free: the last edit is written at quit without any wait. The run continues the session
    // it finds, as start-up does before anything is edited.
    ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
    ASSERT_TRUE(WorkspaceManager::pickUpWhereYouLeftOff());
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.name = "Edited last"; });
    Settings::settings().writeString("switched", "1");
    const double freeStart = platform::dispatch::monotonicNow();
    Core::deinit();
    // Exact equality is intended: with the store free, quitting must not advance this clock at
    // all.
    EXPECT_EQ(platform::dispatch::monotonicNow(), freeStart);
    EXPECT_EQ(storedSessionName(), "Edited last");
    EXPECT_EQ(storedValue("settings", "switched"), "1");
    // Leaves the core running again for the fixture's teardown.
    ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
}

TEST_F(LockedDatabaseTest, SettingsSizesAndMessagesWrittenWhileLockedAreSeenAtOnceAndStoredLater) {
    // The store's usual wait: a write that waited for it on the caller's thread would hold the
    // settings screen (and this test) for seconds and then fail.
    Database::setBusyTimeout(10000);
    restartCore();
    ASSERT_TRUE(Settings::settings().writeString("before", "1"));
    // The message is stored as unread before the lock is taken, so the change to read below is one
    // that has to wait.
    quorvane::testing::writeFeedMessage({"news"});
    quorvane::testing::rescanFeed();
    runUntilIdle();
    ASSERT_EQ(storedValue("settings", "before"), "1");
    ASSERT_NE(storedValue("messages", "news").find("\"read\":false"), std::string::npos);
    holdLock(false);

    // True here means accepted for later: the core already has the store open and merely finds it
    // busy. The second write to the same key replaces the first, so only "2" may reach the file.
    EXPECT_TRUE(Settings::settings().writeString("during", "1"));
    EXPECT_TRUE(Settings::settings().writeString("during", "2"));
    Core::setApplicationMinimumSize("org.example.Editor-2.1", 640, 480);
    Core::messages().markRead("news");
    EXPECT_EQ(Settings::settings().readString("during", ""), "2");
    EXPECT_EQ(Core::applicationMinimumSize("org.example.Editor-2.1").width(), 640);
    EXPECT_TRUE(Message::find("news")->read);
    runUntilIdle();
    // Three seconds pass with the lock still held, enough to show that waiting neither writes
    // anything nor gives up with an error.
    advance(3.0);
    EXPECT_EQ(storedValue("settings", "during"), "") << "not written while held";
    EXPECT_NE(storedValue("messages", "news").find("\"read\":false"), std::string::npos);
    EXPECT_FALSE(logMentions("could not")) << "waiting is no failure";

    release();
    advance(1.0);
    runUntilIdle();
    EXPECT_EQ(storedValue("settings", "during"), "2");
    // Looks for the width within the stored text, so the check does not depend on the exact layout
    // of the entry.
    EXPECT_NE(storedValue("applicationSizes", "org.example.Editor-2.1").find("640"),
              std::string::npos);
    EXPECT_NE(storedValue("messages", "news").find("\"read\":true"), std::string::npos);
    EXPECT_FALSE(fs::exists(databasePath().string() + ".damaged"));
}

TEST_F(SettingsStoreTest, TheJournalOfADamagedFileIsKeptWithItByteForByte) {
    Core::deinit();
    // The length is given because the text contains NUL bytes; built from the literal alone, the
    // string would end at the first one.
    const std::string journal("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7\0\0\0\x01 rest of a journal", 27);
    const std::string wal(std::string("\x37\x7f\x06\x82", 4) + std::string(60, '\0') + "frames");
    // The file begins like a SQLite database but the rest is filler.
    std::ofstream(databasePath(), std::ios::binary | std::ios::trunc)
        << "SQLite format 3" << std::string(200, '\x7f');
    // SQLite finds a database's journals by appending "-journal" and "-wal" to its name, so these
    // two belong to the damaged file.
    std::ofstream(databasePath().string() + "-journal", std::ios::binary | std::ios::trunc)
        << journal;
    std::ofstream(databasePath().string() + "-wal", std::ios::binary | std::ios::trunc) << wal;

    ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));

    const std::string aside = databasePath().string() + ".damaged";
    ASSERT_TRUE(fs::exists(aside));
    auto content = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // The suffix follows ".damaged", so the moved files still pair up under SQLite's naming rule
    // and the set can be examined together.
    EXPECT_EQ(content(aside + "-journal"), journal);
    EXPECT_EQ(content(aside + "-wal"), wal);
    // Nothing of the damaged file's journals is left to be replayed into the new one.
    EXPECT_FALSE(fs::exists(databasePath().string() + "-journal"));
}

TEST_F(SettingsStoreTest, TextWithAnEmbeddedNulIsReadBackWhole) {
    // The length counts the NUL: 6 + 1 + 5 = 12 bytes. Code that treated the value as a C string
    // would return just "before". The key has one too, 3 + 1 + 4 = 8 bytes.
    const std::string value("before\0after", 12);
    const std::string key("key\0tail", 8);
    ASSERT_TRUE(Settings::settings().writeString(key, value));
    restartCore();
    EXPECT_EQ(Settings::settings().readString(key, ""), value);
}

} // namespace

namespace {

// Nothing runs between the write and the read: a program killed right after the write keeps it.
TEST_F(LockedDatabaseTest, ASettingIsOnDiskWhenItsWriteReturnsUnlessTheStoreIsBusy) {
    Settings& store = Settings::settings();
    ASSERT_TRUE(store.writeString("switched", "1"));
    // Read through a second connection without running the queues first, so the value must have
    // been committed before writeString returned.
    EXPECT_EQ(storedValue("settings", "switched"), "1");
    store.write<bool>("flag", true);
    EXPECT_EQ(storedValue("settings", "flag"), "1");

    holdLock(false);
    EXPECT_TRUE(store.writeString("switched", "2")) << "deferred, not refused";
    EXPECT_EQ(store.readString("switched", ""), "2");
    EXPECT_EQ(storedValue("settings", "switched"), "1") << "a busy store takes it later";
    release();
    advance(1.0);
    runUntilIdle();
    EXPECT_EQ(storedValue("settings", "switched"), "2");

    // After a deferral the store must go back to writing at once, rather than keep queuing.
    ASSERT_TRUE(store.writeString("switched", "3"));
    EXPECT_EQ(storedValue("settings", "switched"), "3") << "free again: at once";
    EXPECT_FALSE(logMentions("could not"));
}

// A store that takes no write (a read-only file, a full disk): each refused setting is logged
// once with its key, the user hears of it once, and the values stay for the run.
TEST_F(LockedDatabaseTest, ASettingTheStoreRefusesIsLoggedWithItsKeyAndSaidToTheUserOnce) {
    // Stored while writes still work, to show later that a store which refuses writes can still be
    // read.
    ASSERT_TRUE(Settings::settings().writeString("kept", "old"));
    struct Case {
        const char* name;
        // Makes the store refuse writes until the answer goes; none when that cannot be done.
        std::function<std::shared_ptr<void>()> refuseWrites;
    };
    const fs::path file = databasePath();
    // Undoes what a case did when it goes.
    struct Undo {
        std::function<void()> undo;
        ~Undo() { undo(); }
    };
    const Case cases[] = {
        {"read-only file",
         [&]() -> std::shared_ptr<void> {
             // The core is stopped before the mode changes, so that the next init opens the file
             // under the read-only mode.
             Core::deinit();
             fs::permissions(file, fs::perms::owner_read | fs::perms::group_read |
                                       fs::perms::others_read);
             auto modes = std::make_shared<quorvane::testing::FileModesEnforced>();
             EXPECT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
             auto undo = std::make_shared<Undo>(Undo{[modes, file]() mutable {
                 modes.reset();
                 fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
             }});
             // A null answer says that file modes are not enforced here, so the case cannot be
             // shown and the loop skips it.
             return modes->active() ? undo : nullptr;
         }},
        {"full disk",
         []() -> std::shared_ptr<void> {
             auto full = std::make_shared<quorvane::testing::FullDisk>();
             // Converting to shared_ptr<void> keeps the original deleter, so the disk accepts
             // writes again when the last pointer goes.
             return full->active() ? full : nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the inner block because the core is handed its address and writes to it
        // when an error is reported.
        std::vector<std::string> told;
        {
            // Keeps the refusal in force until the inner block ends, so the restart after it meets
            // a store that accepts writes again.
            auto refusing = c.refuseWrites();
            if (!refusing) {
                std::cout << "[   NOTE   ] the case \"" << c.name
                          << "\" cannot be shown here: the store could not be made to refuse "
                             "writes\n";
                restartCore();
                continue;
            }
            Core::onSystemErrorC(&collectError, &told);
            // Drops earlier lines, so the counts below cover this case alone.
            log().clear();
            Settings& store = Settings::settings();
            EXPECT_EQ(store.readString("kept", ""), "old") << "what is stored is still read";
            EXPECT_FALSE(store.writeString("first", "1"));
            // The second refusal of the same key must return false again without adding another
            // log line, and the newer value must win in memory.
            EXPECT_FALSE(store.writeString("first", "2"));
            store.write<bool>("second", true);
            EXPECT_EQ(store.readString("first", ""), "2") << "kept for this run";
            EXPECT_EQ(store.readString("second", ""), "1");
            runUntilIdle();
            int firstLines = 0;
            int secondLines = 0;
            for (const auto& text : log().texts()) {
                // Each line that names the key adds 1. The quotes are part of the search, so the
                // bare word elsewhere in a line does not count.
                firstLines += text.find("\"first\"") != std::string::npos;
                secondLines += text.find("\"second\"") != std::string::npos;
            }
            EXPECT_EQ(firstLines, 1);
            EXPECT_EQ(secondLines, 1);
            ASSERT_EQ(told.size(), 1u) << "said once";
            EXPECT_NE(told[0].find("database"), std::string::npos) << told[0];
            EXPECT_NE(told[0].find("memory"), std::string::npos) << told[0];
        }
        restartCore();
        // Refused values are not written later either, unlike those deferred by a lock: after the
        // restart the key is absent.
        EXPECT_EQ(storedValue("settings", "first"), "") << "the refusal was real";
        EXPECT_EQ(Settings::settings().readString("kept", ""), "old");
    }
}

TEST_F(SettingsStoreTest, WhileTheStoreCannotBeOpenedItsValuesCountAndWhatChangedMeanwhileWins) {
    ASSERT_TRUE(Settings::settings().writeString("answered", "1"));
    ASSERT_TRUE(Settings::settings().writeString("changed", "old"));
    runUntilIdle();
    Core::deinit();
    {
        // In force before init, so the store already fails to open for use at start, rather than
        // at a later write.
        quorvane::testing::FullDisk full;
        if (!full.active()) {
            GTEST_SKIP() << "the disk could not be made to refuse writes";
        }
        ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
        ASSERT_FALSE(WorkspaceManager::isStored()) << "the store waits to be opened";
        // What the user chose before is still what counts.
        EXPECT_EQ(Settings::settings().readString("answered", "never"), "1");
        EXPECT_EQ(Settings::settings().readString("changed", "never"), "old");
        // The result is not checked, since nothing can be stored at this point; what matters is
        // the value held in memory.
        Settings::settings().writeString("changed", "new");
        EXPECT_EQ(Settings::settings().readString("changed", "never"), "new");
    }
    // The disk accepts writes again once the block above has ended. One reopen interval later the
    // store is opened and the two sets of values are merged.
    advance(Core::kStoreReopenInterval);
    runUntilIdle();
    ASSERT_TRUE(WorkspaceManager::isStored());
    // The file still held "old" when it was reopened. Loading it must not overwrite what was
    // changed in the meantime.
    EXPECT_EQ(Settings::settings().readString("changed", "never"), "new");
    // Now the values come from the file: "answered" was left alone by the merge, and "changed" was
    // written to it.
    restartCore();
    EXPECT_EQ(Settings::settings().readString("answered", "never"), "1");
    EXPECT_EQ(Settings::settings().readString("changed", "never"), "new");
}

} // namespace
