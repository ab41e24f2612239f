// The native-messaging host as a browser meets it: the real program, started with pipes for
// standard input and output, in a temporary home with a stand-in core listening.

#include "support/BridgeTestSupport.h"

#include "native-host/NativeHost.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>

extern char** environ;

using bridgetest::FakeCore;
using bridgetest::frame;
using bridgetest::header;
using bridgetest::TempHome;

namespace {

// The host started the way a browser starts it.
class HostProcess {
public:
    HostProcess() {
        int in[2];
        int out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        char* argv[] = {const_cast<char*>(QVN_NATIVE_HOST), nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, QVN_NATIVE_HOST, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ~HostProcess() {
        closeInput();
        if (!exitCode_) {
            ::kill(pid_, SIGKILL);
            waitForExit(10);
        }
        if (output_ >= 0) {
            ::close(output_);
        }
        ::close(pidFd_);
    }

    bool write(const std::string& bytes) {
        return bridge::writeAll(input_, bytes.data(), bytes.size());
    }
    bridge::FrameRead read() { return bridge::readFrame(output_); }
    void closeInput() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
    }
    // Waits at most `seconds` for the host to end; its exit code, or none.
    std::optional<int> waitForExit(double seconds) {
        if (exitCode_) {
            return exitCode_;
        }
        pollfd entry{pidFd_, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(seconds * 1000)) != 1) {
            return std::nullopt;
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode_;
    }
    // The browser stops reading: its end of standard output goes away.
    void closeOutput() {
        ::close(output_);
        output_ = -1;
    }
    // Reads standard output to its end; true when it ended with nothing more on it.
    bool outputEnds() {
        char byte;
        return ::read(output_, &byte, 1) == 0;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int pidFd_ = -1;
    std::optional<int> exitCode_;
};

class NativeHostTest : public ::testing::Test {
protected:
    TempHome home;
};

TEST_F(NativeHostTest, CandidatesAreTheDebugContainerThenTheRelease) {
    EXPECT_EQ(nativehost::socketCandidates("/h"),
              (std::vector<std::string>{bridge::socketPath("/h", bridge::kDebugContainer),
                                        bridge::socketPath("/h", bridge::kReleaseContainer)}));
    EXPECT_TRUE(nativehost::socketCandidates("").empty());
}

TEST_F(NativeHostTest, WithoutAServerTheHostExitsWithOneAndWritesNothing) {
    HostProcess host;
    EXPECT_EQ(host.waitForExit(10), 1);
    EXPECT_TRUE(host.outputEnds());
}

TEST_F(NativeHostTest, FramesAreRelayedUnchangedBothWays) {
    FakeCore core(home.socketPath()); // only the release container's socket exists
    HostProcess host;
    ASSERT_TRUE(core.waitForClients(1));
    // A header that arrives in two pieces, then its body.
    const std::string bytes = frame("{\"message\":\"connect\",\"browser\":\"chrome\"}");
    ASSERT_TRUE(host.write(bytes.substr(0, 1)));
    ASSERT_TRUE(host.write(bytes.substr(1, 3)));
    ASSERT_TRUE(host.write(bytes.substr(4)));
    ASSERT_TRUE(core.waitForFrames(1));
    EXPECT_EQ(core.frames()[0], "{\"message\":\"connect\",\"browser\":\"chrome\"}");

    ASSERT_TRUE(core.push("{\"restore\":[1,2]}"));
    const bridge::FrameRead reply = host.read();
    EXPECT_EQ(reply.status, bridge::FrameRead::Status::frame);
    EXPECT_EQ(reply.body, "{\"restore\":[1,2]}");
    EXPECT_EQ(core.accepted(), 1u);
}

TEST_F(NativeHostTest, AFrameOfOneMebibyteIsRelayedWholeEachWay) {
    FakeCore core(home.socketPath());
    HostProcess host;
    const std::string body = "\"" + std::string(bridge::kMaxFrameLength - 2, 'b') + "\"";
    ASSERT_TRUE(host.write(frame(body)));
    ASSERT_TRUE(core.waitForFrames(1));
    EXPECT_EQ(core.frames()[0], body);
    ASSERT_TRUE(core.push(body));
    EXPECT_EQ(host.read().body, body);
}

TEST_F(NativeHostTest, TheHostExitsPromptlyWhenTheBrowserClosesItsInput) {
    FakeCore core(home.socketPath());
    HostProcess host;
    ASSERT_TRUE(core.waitForClients(1));
    const auto closed = std::chrono::steady_clock::now();
    host.closeInput();
    ASSERT_EQ(host.waitForExit(10), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::milliseconds(400));
    EXPECT_TRUE(core.waitForNoClients());
}

TEST_F(NativeHostTest, AFinalFrameBeforeTheCoreClosesIsRelayedThenTheHostExits) {
    FakeCore core(home.socketPath());
    HostProcess host;
    ASSERT_TRUE(core.waitForClients(1));
    ASSERT_TRUE(core.push("{\"last\":true}"));
    core.dropClients();
    EXPECT_EQ(host.read().body, "{\"last\":true}");
    EXPECT_TRUE(host.outputEnds());
    EXPECT_EQ(host.waitForExit(10), 0);
}

TEST_F(NativeHostTest, ABrowserThatStopsReadingEndsTheHostWithoutABrokenPipeSignal) {
    FakeCore core(home.socketPath());
    HostProcess host;
    ASSERT_TRUE(core.waitForClients(1));
    host.closeOutput();
    ASSERT_TRUE(core.push("{\"unread\":true}"));
    EXPECT_EQ(host.waitForExit(10), 0) << "128 + 13 would be SIGPIPE";
    EXPECT_TRUE(core.waitForNoClients());
}

TEST_F(NativeHostTest, AnInvalidLengthFromTheBrowserEndsTheHostAfterEarlierFrames) {
    for (const std::uint32_t length : {0u, 1048577u}) {
        FakeCore core(home.socketPath());
        HostProcess host;
        ASSERT_TRUE(host.write(frame("{\"before\":1}") + header(length)));
        EXPECT_EQ(host.waitForExit(10), 0) << length;
        ASSERT_TRUE(core.waitForFrames(1));
        EXPECT_EQ(core.frames(), std::vector<std::string>{"{\"before\":1}"});
        EXPECT_TRUE(core.waitForNoClients());
    }
}

TEST_F(NativeHostTest, ACandidateTooLongForTheAddressIsSkippedNotCutShort) {
    // A home that makes the debug candidate 104 bytes: cut at 103 it would name ".../o.soc".
    const std::size_t suffix = bridge::socketPath("", bridge::kDebugContainer).size();
    const std::string longHome =
        home.path() + "/" + std::string(104 - suffix - home.path().size() - 1, 'h');
    ::setenv("HOME", longHome.c_str(), 1);
    const std::string debugPath = bridge::socketPath(longHome, bridge::kDebugContainer);
    ASSERT_EQ(debugPath.size(), 104u);
    FakeCore decoy(debugPath.substr(0, 103));
    FakeCore core(bridge::socketPath(longHome, bridge::kReleaseContainer));
    HostProcess host;
    ASSERT_TRUE(core.waitForClients(1));
    EXPECT_EQ(decoy.accepted(), 0u);
}

} // namespace
