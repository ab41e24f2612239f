// A data folder its user cannot write (the whole tree made read-only), or a store alone made
// read-only in a folder that can be written: the store is still read, so the settings, the saved
// workspaces and the last run's session are offered; every change stays in memory, nothing is
// written over what is stored, and what the user is told says why (the log lies in the same
// folder and may not be writable either). Root writes anywhere, so the program's part runs in a
// child process as another user. A disk that is full at the start leaves the store unopened for
// a while; what it holds is offered all the same.

#include "qvncore/Core.h"
#include "qvncore/Settings.h"
#include "qvncore/WorkspaceManager.h"
#include "support/FullDisk.h"
#include "support/QuorvaneTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

using namespace qvncore;

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

class ReadOnlyStoreTest : public quorvane::testing::QuorvaneTest {
protected:
    // Runs `body` as the other user in a child process; what it put in its map, one
    // "key=value" line each.
    std::map<std::string, std::string>
    runAsOtherUser(const std::function<void(std::map<std::string, std::string>&)>& body) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) {
                ::_exit(2);
            }
            std::map<std::string, std::string> out;
            body(out);
            std::string text;
            for (const auto& [key, value] : out) {
                text += key + "=" + value + "\n";
            }
            (void)!::write(fds[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        std::map<std::string, std::string> out;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const auto equals = line.find('=');
            if (equals != std::string::npos) {
                out[line.substr(0, equals)] = line.substr(equals + 1);
            }
        }
        return out;
    }

    // The data folder and everything in it given to the other user, as their own, with the
    // folders above it open to them; the store alone is then made read-only (`chmod 0400`).
    void giveDataToOtherUserWithReadOnlyStore() {
        for (const auto& entry : fs::recursive_directory_iterator(applicationSupportPath())) {
            ASSERT_EQ(::lchown(entry.path().c_str(), kOtherUser, kOtherUser), 0);
        }
        ASSERT_EQ(::chown(applicationSupportPath().c_str(), kOtherUser, kOtherUser), 0);
        for (fs::path p = fs::path(applicationSupportPath()).parent_path();
             p.string().size() >= static_cast<size_t>(homePath().size()); p = p.parent_path()) {
            ::chmod(p.c_str(), 0755);
        }
        ASSERT_EQ(::chmod((fs::path(applicationSupportPath()) / "qvncore.sqlite").c_str(), 0400),
                  0);
    }

    static std::string bytesOf(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // As `chmod -R a-w` leaves the tree, with the folders above it open to others. The program
    // keeps the tree to its owner; the other user stands in for that owner, so the tree is
    // opened to reading by everyone first (`chmod -R a+rX`).
    void makeDataReadOnly() {
        for (const auto& entry : fs::recursive_directory_iterator(applicationSupportPath())) {
            if (!entry.is_symlink()) {
                fs::permissions(entry.path(),
                                entry.is_directory()
                                    ? fs::perms::others_read | fs::perms::others_exec
                                    : fs::perms::others_read,
                                fs::perm_options::add);
            }
        }
        for (fs::path p = applicationSupportPath();
             p.string().size() >= static_cast<size_t>(homePath().size()); p = p.parent_path()) {
            ::chmod(p.c_str(), 0755);
        }
        const auto readOnly =
            fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        for (const auto& entry : fs::recursive_directory_iterator(applicationSupportPath())) {
            fs::permissions(entry.path(), readOnly, fs::perm_options::remove);
        }
        fs::permissions(applicationSupportPath(), readOnly, fs::perm_options::remove);
    }
};

void collectSystemError(void* context, const char* message, bool) {
    auto* out = static_cast<std::map<std::string, std::string>*>(context);
    (*out)["systemError"] += message;
}

// What a save's refusal says of the store; "saved" where it refused nothing there.
std::string storageRefusal(const Validation& refused) {
    return refused.count(WorkspaceSetting::storage) != 0 ? refused.at(WorkspaceSetting::storage)
                                                         : "saved";
}

TEST_F(ReadOnlyStoreTest, IsReadAndEveryReportSaysWhyNothingIsWritten) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run as another user, for whom the data folder cannot be "
                        "written";
    }
    Settings::settings().writeString("someSetting", "as stored");
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.name = "Desk"; });
    ASSERT_TRUE(WorkspaceManager::saveAs("Desk", true));
    ASSERT_TRUE(WorkspaceManager::newSession());
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) {
        w.name = "Left off here";
        w.setArrangement({Panel(0, 0, 640, 480, "1")});
    });
    // A clean shutdown: everything is in the database file, no log of changes beside it.
    Core::deinit();
    makeDataReadOnly();
    const std::string support = applicationSupportPath();

    const auto seen = runAsOtherUser([&](std::map<std::string, std::string>& out) {
        Core::init("1.0.0 (1)", support, "", 0);
        Core::onSystemErrorC(&collectSystemError, &out);
        out["setting"] = Settings::settings().readString("someSetting", "none");
        out["saved"] = std::to_string(WorkspaceManager::workspacesCount());
        const auto session = WorkspaceManager::autoSavedWorkspace();
        out["session"] = session ? session->name : "none";
        out["lastOpened"] = WorkspaceManager::lastOpenedWorkspaceId().empty() ? "none" : "some";
        // Offered: the session is picked up, the saved workspace opened.
        out["pickedUp"] = WorkspaceManager::pickUpWhereYouLeftOff() ? "yes" : "no";
        out["opened"] = WorkspaceManager::openSavedWorkspace(WorkspaceManager::workspaceAt(0)->id)
                            ? "yes"
                            : "no";
        WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.name = "Changed"; });
        out["save"] = storageRefusal(WorkspaceManager::save());
        Settings::settings().writeString("someSetting", "changed");
        Core::deinit();
    });

    EXPECT_EQ(seen.count("setting") ? seen.at("setting") : "", "as stored");
    EXPECT_EQ(seen.count("saved") ? seen.at("saved") : "", "1");
    EXPECT_EQ(seen.count("session") ? seen.at("session") : "", "Left off here");
    EXPECT_EQ(seen.count("lastOpened") ? seen.at("lastOpened") : "", "some");
    EXPECT_EQ(seen.count("pickedUp") ? seen.at("pickedUp") : "", "yes");
    EXPECT_EQ(seen.count("opened") ? seen.at("opened") : "", "yes");
    const std::string reason = "attempt to write a readonly database";
    const std::string error = seen.count("systemError") ? seen.at("systemError") : "";
    EXPECT_NE(error.find("can be read but not written (" + reason + ")"), std::string::npos)
        << error;
    EXPECT_EQ(error.find("see the log"), std::string::npos) << error;
    const std::string save = seen.count("save") ? seen.at("save") : "";
    EXPECT_NE(save.find(reason), std::string::npos) << save;

    // Nothing was written over what was stored.
    for (const auto& entry : fs::recursive_directory_iterator(homePath().toStdString())) {
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    restartCore();
    EXPECT_EQ(Settings::settings().readString("someSetting", "none"), "as stored");
    ASSERT_TRUE(WorkspaceManager::autoSavedWorkspace());
    EXPECT_EQ(WorkspaceManager::autoSavedWorkspace()->name, "Left off here");
    EXPECT_EQ(WorkspaceManager::workspaceAt(0)->name, "Desk");
}

// SQLite opens a store it may not write for reading without a word: the session was silently
// not kept and a save said only "See the log".
TEST_F(ReadOnlyStoreTest, AStoreMadeReadOnlyInAFolderThatCanBeWrittenIsToldAtTheStart) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run as another user, for whom the store cannot be written";
    }
    Settings::settings().writeString("someSetting", "as stored");
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.name = "Desk"; });
    ASSERT_TRUE(WorkspaceManager::saveAs("Desk", true));
    Core::deinit();
    giveDataToOtherUserWithReadOnlyStore();
    const fs::path store = fs::path(applicationSupportPath()) / "qvncore.sqlite";
    const std::string before = bytesOf(store);
    const std::string support = applicationSupportPath();

    const auto seen = runAsOtherUser([&](std::map<std::string, std::string>& out) {
        Core::init("1.0.0 (1)", support, "", 0);
        Core::onSystemErrorC(&collectSystemError, &out);
        out["stored"] = WorkspaceManager::isStored() ? "yes" : "no";
        out["saved"] = std::to_string(WorkspaceManager::workspacesCount());
        WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.name = "Changed"; });
        out["save"] = storageRefusal(WorkspaceManager::save());
        Core::deinit();
    });

    EXPECT_EQ(seen.count("stored") ? seen.at("stored") : "", "no");
    EXPECT_EQ(seen.count("saved") ? seen.at("saved") : "", "1");
    const std::string reason = "attempt to write a readonly database";
    const std::string error = seen.count("systemError") ? seen.at("systemError") : "";
    EXPECT_NE(error.find(store.string() + " can be read but not written (" + reason + ")"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("until the file can be written again"), std::string::npos) << error;
    const std::string save = seen.count("save") ? seen.at("save") : "";
    EXPECT_NE(save.find(reason), std::string::npos) << save;
    EXPECT_EQ(save.find("See the log"), std::string::npos) << save;
    EXPECT_EQ(bytesOf(store), before);

    // Made writable again, it is written again: reading it left no file beside it that only
    // reads (SQLite makes them with the store's mode) to keep every write failing.
    ASSERT_EQ(::chmod(store.c_str(), 0600), 0);
    const auto again = runAsOtherUser([&](std::map<std::string, std::string>& out) {
        Core::init("1.0.0 (1)", support, "", 0);
        Core::onSystemErrorC(&collectSystemError, &out);
        WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.name = "Changed"; });
        out["save"] = WorkspaceManager::save().empty() ? "saved" : "refused";
        Core::deinit();
    });
    EXPECT_EQ(again.count("save") ? again.at("save") : "", "saved");
    EXPECT_EQ(again.count("systemError"), 0u) << again.at("systemError");
}

// The disk full at the start: the store cannot be opened for writing until there is space, and
// its saved workspaces are listed meanwhile; a save says why it fails. Once there is space they
// are all there, and a save reaches the disk.
TEST_F(ReadOnlyStoreTest, AFullDiskAtTheStartStillListsTheSavedWorkspaces) {
    for (const char* name : {"Left", "Right"}) {
        WorkspaceManager::updateCurrentWorkspace([&](Workspace& w) { w.name = name; });
        ASSERT_TRUE(WorkspaceManager::saveAs(name, true));
    }
    runUntilIdle();
    Core::deinit();
    {
        quorvane::testing::FullDisk full;
        if (!full.active()) {
            GTEST_SKIP() << "the disk could not be made to refuse writes";
        }
        ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
        ASSERT_FALSE(WorkspaceManager::isStored()) << "the store waits to be opened";
        EXPECT_EQ(WorkspaceManager::savedWorkspaceNames(),
                  (std::vector<std::string>{"Left", "Right"}));
        const std::string save = storageRefusal(WorkspaceManager::save());
        EXPECT_NE(save.find("it may be full"), std::string::npos) << save;
        EXPECT_EQ(save.find("See the log"), std::string::npos) << save;
    }
    advance(Core::kStoreReopenInterval);
    runUntilIdle();
    ASSERT_TRUE(WorkspaceManager::isStored());
    EXPECT_EQ(WorkspaceManager::savedWorkspaceNames(), (std::vector<std::string>{"Left", "Right"}));
    WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.name = "Third"; });
    ASSERT_TRUE(WorkspaceManager::saveAs("Third", true));

    // The disk fills while the store is open: the save says what SQLite said.
    {
        quorvane::testing::FullDisk full;
        WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.name = "Fourth"; });
        const std::string save = storageRefusal(WorkspaceManager::save());
        EXPECT_NE(save.find("The workspace could not be written to the database " +
                            applicationSupportPath() + "/qvncore.sqlite ("),
                  std::string::npos)
            << save;
        EXPECT_EQ(save.find("See the log"), std::string::npos) << save;
    }
    restartCore();
    EXPECT_EQ(WorkspaceManager::savedWorkspaceNames(),
              (std::vector<std::string>{"Left", "Right", "Third"}));
}

} // namespace
