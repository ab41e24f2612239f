// The data folder holds window titles, workspace names and pictures of the desktop: no other user
// of the machine may read it, also where home folders are open to everyone and the umask gives
// new files to everyone to read.

#include "qvncore/Core.h"
#include "qvncore/Settings.h"
#include "support/QuorvaneTest.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace qvncore;

namespace {

namespace fs = std::filesystem;

// The permission bits of what `path` names itself; -1 when it is not there.
int permissionBitsOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

class PrivateDataTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        // As most systems set it: new files readable by everyone.
        previousUmask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(previousUmask_);
        QuorvaneTest::TearDown();
    }

    fs::path support() const { return applicationSupportPath(); }
    fs::path databasePath() const { return support() / "qvncore.sqlite"; }
    // What the program keeps that others must not read, with the mode each should have.
    std::vector<std::pair<fs::path, int>> privateEntries() const {
        return {{support().parent_path(), 0700},
                {support(), 0700},
                {support() / "log", 0700},
                {support() / "qvncore.sqlite", 0600},
                {support() / "log" / "quorvane.log", 0600}};
    }
    void expectModes(const std::vector<std::pair<fs::path, int>>& expected) {
        for (const auto& [path, mode] : expected) {
            EXPECT_EQ(permissionBitsOf(path), mode) << path;
        }
    }

private:
    mode_t previousUmask_ = 0;
};

TEST_F(PrivateDataTest, AFolderMadeFreshIsTheUsersAlone) {
    Core::deinit();
    fs::remove_all(support().parent_path());
    Core::init("1.0.0 (1)", support(), "", 0);
    Settings::settings().writeString("someSetting", "written");
    expectModes(privateEntries());
}

TEST_F(PrivateDataTest, WiderModesOfAnEarlierVersionAreNarrowedOnceAndTheUsersOwnChoiceStays) {
    Core::deinit();
    // The folder as an earlier version left it: made with the umask's modes, a store with a
    // setting in it, the log and the crash marker readable by everyone.
    fs::remove_all(support());
    fs::create_directories(support() / "log");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT "
                           "NULL); INSERT INTO settings VALUES ('someSetting', 'kept')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    for (const char* name : {"crash.marker", "log/quorvane.log"}) {
        std::ofstream(support() / name) << "earlier";
    }
    // A wallpaper link points at a file of the system: it keeps its mode.
    const fs::path installed = fs::path(homePath().toStdString()) / "installed.png";
    std::ofstream(installed) << "image";
    fs::create_symlink(installed, support() / "linked.png");
    for (const auto& path : {support(), support() / "log"}) {
        ASSERT_EQ(permissionBitsOf(path), 0755);
    }
    for (const auto& path : {databasePath(), support() / "crash.marker", installed}) {
        ASSERT_EQ(permissionBitsOf(path), 0644);
    }

    Core::init("1.0.0 (1)", support(), "", 0);
    EXPECT_EQ(Settings::settings().readString("someSetting", "lost"), "kept");
    expectModes({{support(), 0700},
                 {support() / "log", 0700},
                 {support() / "qvncore.sqlite", 0600},
                 {support() / "log" / "quorvane.log", 0600},
                 {support() / "crash.marker", 0600},
                 {installed, 0644}});

    // Opened to the group by the user on purpose afterwards: a later start leaves it so.
    ::chmod(support().c_str(), 0750);
    restartCore();
    EXPECT_EQ(permissionBitsOf(support()), 0750);
}

} // namespace
