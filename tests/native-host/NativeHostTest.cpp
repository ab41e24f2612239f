// The native-messaging host as a browser meets it: the real program, started with pipes for
// standard input and output, in a temporary home with a stand-in core listening.

#include "support/BridgeTestSupport.h"

#include "native-host/NativeHost.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <vector>

extern char** environ;

using bridgetest::FakeCore;
using bridgetest::frame;
using bridgetest::header;
using bridgetest::TempHome;

namespace {

// A limit the kernel enforces on the host process alone.
struct ResourceLimit {
    int resource;
    rlim_t value;
};

// The host started the way a browser starts it, under the given limits; its standard error is
// kept for the test.
class HostProcess {
public:
    explicit HostProcess(std::vector<ResourceLimit> limits = {}) {
        int in[2];
        int out[2];
        int err[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls until the program is replaced.
            if (::dup2(in[0], STDIN_FILENO) < 0 || ::dup2(out[1], STDOUT_FILENO) < 0 ||
                ::dup2(err[1], STDERR_FILENO) < 0) {
                ::_exit(126);
            }
            // Nothing of the test beyond the three standard descriptors reaches the host.
            ::syscall(SYS_close_range, 3u, ~0u, 0u);
            for (const ResourceLimit& limit : limits) {
                const rlimit value{limit.value, limit.value};
                if (::setrlimit(limit.resource, &value) != 0) {
                    ::_exit(125);
                }
            }
            char* argv[] = {const_cast<char*>(QVN_NATIVE_HOST), nullptr};
            ::execve(QVN_NATIVE_HOST, argv, environ);
            ::_exit(127);
        }
        EXPECT_GT(pid_, 0);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        input_ = in[1];
        output_ = out[0];
        errors_ = err[0];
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
        ::close(errors_);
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
    // Everything the host wrote to standard error, once it has ended.
    std::string errors() {
        std::string text;
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(errors_, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int errors_ = -1;
    int pidFd_ = -1;
    std::optional<int> exitCode_;
};

class NativeHostTest : public ::testing::Test {
protected:
    TempHome home;
};

TEST_F(NativeHostTest, CandidatesAreTheDebugContainerThenTheReleaseRuntimeFolderFirst) {
    std::vector<std::string> runtimeCandidates;
    for (const std::string& runtime : bridge::runtimeFolders()) {
        runtimeCandidates.push_back(runtime + "/" + bridge::kDebugContainer + "/o.sock");
        runtimeCandidates.push_back(runtime + "/" + bridge::kReleaseContainer + "/o.sock");
    }
    EXPECT_EQ(runtimeCandidates[0], home.socketPath(bridge::kDebugContainer));
    std::vector<std::string> withHome = runtimeCandidates;
    withHome.push_back(bridge::legacySocketPath("/h", bridge::kDebugContainer));
    withHome.push_back(bridge::legacySocketPath("/h", bridge::kReleaseContainer));
    EXPECT_EQ(nativehost::socketCandidates("/h"), withHome);
    EXPECT_EQ(nativehost::socketCandidates(""), runtimeCandidates);
}

// A home of 48 bytes and more made the earlier place too long for a socket address; the runtime
// folder does not depend on it, and a core that still serves in the earlier place is reached.
TEST_F(NativeHostTest, TheHostReachesTheCoreWhateverTheHomesLengthAndInTheEarlierPlace) {
    const std::string longHome = home.path() + "/" + std::string(200, 'h');
    ASSERT_EQ(::mkdir(longHome.c_str(), 0700), 0);
    ::setenv("HOME", longHome.c_str(), 1);
    {
        FakeCore core(home.socketPath());
        HostProcess host;
        EXPECT_TRUE(core.waitForClients(1));
    }
    ::setenv("HOME", home.path().c_str(), 1);
    FakeCore earlier(home.legacySocketPath());
    HostProcess host;
    EXPECT_TRUE(earlier.waitForClients(1));
}

TEST_F(NativeHostTest, WithoutAServerTheHostExitsWithOneAndWritesNothing) {
    HostProcess host;
    EXPECT_EQ(host.waitForExit(10), 1);
    EXPECT_TRUE(host.outputEnds());
    EXPECT_EQ(host.errors(), "");
}

// The host connected, then could not set itself up: it says why and exits with an error, where
// it waited for ever (no stop event) or aborted (no thread).
TEST_F(NativeHostTest, AHostThatCannotSetItselfUpSaysWhyAndExitsWithAnError) {
    struct Case {
        const char* name;
        ResourceLimit limit;
        const char* message;
    };
    const Case cases[] = {
        // Descriptors 0 to 2 and the socket to the core: the stop event finds no number.
        {"no stop event", {RLIMIT_NOFILE, 4}, "qvnNativeHost: cannot create its stop event: "},
        // A thread's stack is as large as this limit says: no memory holds one of 64 TiB.
        {"no thread", {RLIMIT_STACK, rlim_t{64} << 40}, "qvnNativeHost: cannot start a relay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCore core(home.socketPath());
        HostProcess host({c.limit});
        ASSERT_EQ(host.waitForExit(10), nativehost::kExitCannotStart);
        const std::string errors = host.errors();
        EXPECT_EQ(errors.rfind(c.message, 0), 0u) << errors;
        EXPECT_NE(errors.find("; exiting\n"), std::string::npos) << errors;
        EXPECT_TRUE(host.outputEnds());
        EXPECT_TRUE(core.waitForNoClients());
    }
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
    // A runtime folder that makes the debug candidate 108 bytes: cut at 107 it would name
    // ".../o.soc".
    const std::size_t suffix = std::string("/net.quorvane.Tindrel.debug/o.sock").size();
    const std::string runtime =
        home.path() + "/" + std::string(108 - suffix - home.path().size() - 1, 'r');
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string debugPath = bridge::socketPath(bridge::kDebugContainer);
    ASSERT_EQ(debugPath.size(), 108u);
    FakeCore decoy(debugPath.substr(0, 107));
    FakeCore core(bridge::socketPath(bridge::kReleaseContainer));
    HostProcess host;
    ASSERT_TRUE(core.waitForClients(1));
    EXPECT_EQ(decoy.accepted(), 0u);
}

// Needs root to act as another user; where it skips, CTest says so (a suite of its own).
// Another user who makes a container folder in a runtime folder that everyone may write to
// (/tmp is one) and listens there first gets no connection from this user's host: the host
// skips that folder and reaches this user's own core in the next place.
TEST(ForeignUserHostTest, AListenerInAFolderOfAnotherUserNeverGetsTheHostsConnection) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to listen as another user";
    }
    TempHome home;
    ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(home.runtime().c_str(), 01777), 0);
    const std::string foreignSocket = home.socketPath(bridge::kDebugContainer);
    int ready[2];
    int ask[2];
    int answer[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(ask), 0);
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        // The other user (nobody) makes the folder and listens in it; asked, it tells whether
        // any connection has reached it.
        const std::string folder = foreignSocket.substr(0, foreignSocket.rfind('/'));
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::mkdir(folder.c_str(), 0700) != 0) {
            ::_exit(2);
        }
        const int listener = bridgetest::listenAt(foreignSocket);
        if (listener < 0 || ::chmod(foreignSocket.c_str(), 0777) != 0) {
            ::_exit(3);
        }
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(ask[0], &byte, 1);
        ::fcntl(listener, F_SETFL, O_NONBLOCK);
        byte = ::accept(listener, nullptr, nullptr) >= 0 ? 'y' : 'n';
        (void)!::write(answer[1], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user could not listen";
    {
        FakeCore core(home.socketPath(bridge::kReleaseContainer));
        HostProcess host;
        // The host tries the debug place first, so its attempt there is over once it has
        // reached the core.
        EXPECT_TRUE(core.waitForClients(1));
    }
    ASSERT_EQ(::write(ask[1], &byte, 1), 1);
    ASSERT_EQ(::read(answer[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'n') << "the other user's listener received this user's connection";
    int status = 0;
    ::waitpid(other, &status, 0);
    for (const int fd : {ready[0], ready[1], ask[0], ask[1], answer[0], answer[1]}) {
        ::close(fd);
    }
}

} // namespace
