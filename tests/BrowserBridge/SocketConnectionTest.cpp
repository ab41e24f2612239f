#include "support/BridgeTestSupport.h"

#include "BrowserBridge/SocketConnection.h"
#include "BrowserBridge/SocketLocation.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>

using bridgetest::TempHome;

namespace {

TEST(SocketLocationTest, TheSocketLiesInAFolderOfItsOwnInTheRuntimeFolder) {
    TempHome home;
    EXPECT_EQ(bridge::runtimeFolders().front(), home.runtime());
    EXPECT_EQ(bridge::socketFolder(bridge::kDebugContainer),
              home.runtime() + "/net.quorvane.Tindrel.debug");
    EXPECT_EQ(bridge::socketPath(bridge::kReleaseContainer),
              home.runtime() + "/net.quorvane.Tindrel/o.sock");
    // The place of earlier versions, which clients still try.
    EXPECT_EQ(bridge::legacySocketPath("/home/a", bridge::kReleaseContainer),
              "/home/a/Library/Containers/net.quorvane.Tindrel/Data/tmp/o.sock");
}

// Without XDG_RUNTIME_DIR (or with a relative one, which means nothing fixed) the system's
// runtime folder of the user serves when it is the user's alone, else one under /tmp named
// after the user.
TEST(SocketLocationTest, WithoutARuntimeFolderAFolderPrivateToTheUserServes) {
    TempHome home;
    const std::string uid = std::to_string(::geteuid());
    const std::string fallback = "/tmp/quorvane-runtime-" + uid;
    struct stat info {};
    const std::string system = "/run/user/" + uid;
    const bool systemIsPrivate = ::lstat(system.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                                 info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
    const std::vector<std::string> expected = systemIsPrivate
                                                  ? std::vector<std::string>{system, fallback}
                                                  : std::vector<std::string>{fallback};
    for (const char* value : {static_cast<const char*>(nullptr), "", "run/user"}) {
        if (value == nullptr) {
            ::unsetenv("XDG_RUNTIME_DIR");
        } else {
            ::setenv("XDG_RUNTIME_DIR", value, 1);
        }
        EXPECT_EQ(bridge::runtimeFolders(), expected) << (value ? value : "unset");
        EXPECT_EQ(bridge::fallbackRuntimeFolder(), fallback);
    }
    ::setenv("XDG_RUNTIME_DIR", fallback.c_str(), 1);
    const std::vector<std::string> folders = bridge::runtimeFolders();
    EXPECT_EQ(folders.front(), fallback);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), fallback), 1) << "each folder once";
}

// Linux gives a socket address 108 bytes, the terminating zero included.
TEST(SocketLocationTest, PathsOf107BytesFitAndOf108DoNot) {
    EXPECT_TRUE(bridge::fitsSocketAddress(std::string(107, 'a')));
    EXPECT_FALSE(bridge::fitsSocketAddress(std::string(108, 'a')));
    EXPECT_FALSE(bridge::fitsSocketAddress(""));
}

TEST(SocketLocationTest, AnEmptyHomeFallsBackToThePasswordDatabase) {
    TempHome home;
    EXPECT_EQ(bridge::homeFolder(), home.path());
    ::setenv("HOME", "", 1);
    EXPECT_EQ(bridge::homeFolder(), bridge::passwordDatabaseHome());
    EXPECT_FALSE(bridge::passwordDatabaseHome().empty());
}

TEST(SocketConnectionTest, ConnectsToAListenerOfThisUser) {
    TempHome home;
    const std::string path = home.socketPath();
    const int listener = bridgetest::listenAt(path);
    ASSERT_GE(listener, 0);
    const bridge::ConnectAttempt attempt = bridge::connectToSocket(path);
    ASSERT_GE(attempt.fd, 0);
    EXPECT_EQ(bridge::peerUser(attempt.fd), ::geteuid());
    ::close(attempt.fd);
    ::close(listener);
}

TEST(SocketConnectionTest, FailuresCarryTheRealErrno) {
    TempHome home;
    const std::string path = home.socketPath();
    bridge::ConnectAttempt attempt = bridge::connectToSocket(path);
    EXPECT_EQ(attempt.fd, -1);
    EXPECT_TRUE(attempt.attempted);
    EXPECT_EQ(attempt.error, ENOENT);

    // A socket file that nobody listens on any more.
    const int listener = bridgetest::listenAt(path);
    ::close(listener);
    attempt = bridge::connectToSocket(path);
    EXPECT_EQ(attempt.error, ECONNREFUSED);

    attempt = bridge::connectToSocket(std::string(108, 'a'));
    EXPECT_FALSE(attempt.attempted);
    EXPECT_EQ(attempt.error, ENAMETOOLONG);
}

// A client connects only through a folder that is the user's alone, as the core serves only in
// one: a listener in any other folder never even receives the connection.
TEST(SocketConnectionTest, OnlyAFolderOfTheUsersAloneIsConnectedThrough) {
    struct Case {
        const char* what;
        mode_t mode;      // of the socket's folder
        bool throughLink; // the path names the folder through a symbolic link
        bool connects;
    };
    const Case cases[] = {
        {"private folder", 0700, false, true},
        {"others may enter", 0755, false, false},
        {"others may write", 0777, false, false},
        {"others may write, sticky", 01777, false, false},
        {"link to a private folder", 0700, true, false},
    };
    for (const Case& c : cases) {
        TempHome home;
        const std::string real = home.path() + "/real";
        ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
        const int listener = bridgetest::listenAt(real + "/o.sock");
        ASSERT_GE(listener, 0);
        ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
        std::string folder = real;
        if (c.throughLink) {
            folder = home.runtime() + "/net.quorvane.Tindrel";
            ASSERT_EQ(::symlink(real.c_str(), folder.c_str()), 0);
        }
        const bridge::ConnectAttempt attempt = bridge::connectToSocket(folder + "/o.sock");
        EXPECT_EQ(attempt.fd >= 0, c.connects) << c.what;
        EXPECT_EQ(attempt.foreignFolder, !c.connects) << c.what;
        if (!c.connects) {
            EXPECT_EQ(attempt.error, EPERM) << c.what;
        }
        // A connection reaches the listener's queue before connect returns.
        ::fcntl(listener, F_SETFL, O_NONBLOCK);
        const int accepted = ::accept(listener, nullptr, nullptr);
        EXPECT_EQ(accepted >= 0, c.connects) << c.what << ": the listener saw the attempt";
        for (const int fd : {accepted, attempt.fd, listener}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
}

// Needs root; where it skips, CTest says so (a suite of its own, see tests/CMakeLists.txt).
TEST(ForeignUserSocketTest, AListenerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to listen as another user";
    }
    TempHome home;
    const std::string folder = home.path() + "/shared";
    std::filesystem::create_directories(folder);
    ::chmod(home.path().c_str(), 0755);
    ::chmod(folder.c_str(), 0777);
    const std::string path = folder + "/o.sock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Another user (nobody) listens at the path.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(path.c_str(), 0777) != 0 || ::listen(fd, 4) != 0) {
            ::_exit(3);
        }
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        // Listens until the parent ends it.
        for (;;) {
            ::pause();
        }
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const bridge::ConnectAttempt attempt = bridge::connectToSocket(path);
    EXPECT_EQ(attempt.fd, -1);
    EXPECT_EQ(attempt.error, EPERM);
    ::close(ready[1]);
    ::close(ready[0]);
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
}

} // namespace
