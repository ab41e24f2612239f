// The store, or a file SQLite keeps beside it, may be a symbolic link in the data folder. One
// that leads to a file of another user is refused and the user is told why: followed, the
// user's workspaces went into the other user's file, or that user's workspaces were offered as
// the user's own. A link to a file of the user's own is followed as before.

#include "qvncore/Core.h"
#include "qvncore/WorkspaceManager.h"
#include "support/QuorvaneTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace qvncore;

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

void collectLinkReport(void* context, const char* message, bool) {
    static_cast<std::vector<std::string>*>(context)->push_back(message);
}

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LinkedStoreTest : public quorvane::testing::QuorvaneTest {
protected:
    fs::path databasePath() const { return fs::path(applicationSupportPath()) / "qvncore.sqlite"; }

    // A store holding one saved workspace of that name, moved out of the data folder to `to`.
    void storeElsewhere(const std::string& name, const fs::path& to) {
        restartCore();
        WorkspaceManager::updateCurrentWorkspace([&](Workspace& w) { w.name = name; });
        ASSERT_TRUE(WorkspaceManager::saveAs(name, true));
        Core::deinit();
        fs::create_directories(to.parent_path());
        fs::rename(databasePath(), to);
        for (const char* suffix : {"-wal", "-shm"}) {
            fs::remove(databasePath().string() + suffix);
        }
    }
};

TEST_F(LinkedStoreTest, ALinkToAFileOfAnotherUserIsRefusedAndOneToTheUsersOwnIsFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a file to another user";
    }
    const fs::path elsewhere = fs::path(homePath().toStdString()) / "elsewhere";
    const struct {
        const char* name;
        const char* linked; // the store, or a file beside it
        uid_t owner;
        mode_t mode;
        bool refused;
    } cases[] = {
        {"another user's store, world-writable", "", kOtherUser, 0666, true},
        {"another user's store, read-only", "", kOtherUser, 0444, true},
        {"another user's file as the log of changes", "-wal", kOtherUser, 0666, true},
        {"the user's own store", "", 0, 0600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(applicationSupportPath());
        fs::remove_all(elsewhere);
        const fs::path target = elsewhere / "their.sqlite";
        const fs::path link = databasePath().string() + c.linked;
        if (std::string(c.linked).empty()) {
            storeElsewhere("Theirs", target);
        } else {
            // The user's own store, with the file SQLite writes its changes to led elsewhere.
            storeElsewhere("Mine", databasePath().string() + ".mine");
            fs::rename(databasePath().string() + ".mine", databasePath());
            fs::create_directories(elsewhere);
            std::ofstream(target) << "";
        }
        ASSERT_EQ(::chown(target.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        fs::create_symlink(target, link);
        const std::string before = bytesOf(target);

        ASSERT_TRUE(Core::init("1.0.0 (1)", applicationSupportPath(), "", 0));
        std::vector<std::string> told;
        Core::onSystemErrorC(&collectLinkReport, &told);
        const auto offered = WorkspaceManager::savedWorkspaceNames();
        WorkspaceManager::updateCurrentWorkspace([](Workspace& w) { w.name = "Secret layout"; });
        const bool saved = WorkspaceManager::saveAs("Secret layout", true);
        Core::deinit();

        std::string all;
        for (const auto& message : told) {
            all += message + "\n";
        }
        if (c.refused) {
            EXPECT_EQ(std::find(offered.begin(), offered.end(), "Theirs"), offered.end());
            EXPECT_FALSE(saved);
            EXPECT_EQ(bytesOf(target), before) << "nothing of the user's reached the file";
            EXPECT_NE(all.find("The database could not be opened (" + link.string() +
                               " is a symbolic link to " + target.string() +
                               ", a file of another user; it is neither read nor written)"),
                      std::string::npos)
                << all;
            EXPECT_TRUE(fs::is_symlink(link)) << "the link is left as it was";
        } else {
            EXPECT_EQ(offered, (std::vector<std::string>{"Theirs"}));
            EXPECT_TRUE(saved);
            EXPECT_TRUE(all.empty()) << all;
        }
    }
}

} // namespace
