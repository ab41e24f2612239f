// The core's browser-adapter server with real clients on its socket, in a temporary home.

#include "support/BridgeTestSupport.h"

#include "BrowserBridge/SocketConnection.h"
#include "qvncore/BrowserAdapterServer.h"
#include "qvncore/BrowserDetector.h"
#include "qvncore/Core.h"
#include "qvncore/Logger.h"
#include "qvncore/WorkspaceManager.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <optional>

using bridgetest::frame;
using bridgetest::header;
using bridgetest::TempHome;
using qvncore::BrowserAdapterServer;

namespace {

template <typename Condition>
bool waitOn(std::mutex& mutex, std::condition_variable& changed, Condition condition) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), condition);
}

// Log lines of the core, waited for as they come.
class LogWaiter : public spdlog::sinks::base_sink<std::mutex> {
public:
    bool waitFor(const std::string& line) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
        });
    }
    std::size_t countStartingWith(const std::string& start) {
        std::lock_guard lock(mutex_);
        return std::count_if(lines_.begin(), lines_.end(),
                             [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        lines_.emplace_back(msg.payload.data(), msg.payload.size());
        changed_.notify_all();
    }
    void flush_() override {}

private:
    std::condition_variable_any changed_;
    std::vector<std::string> lines_;
};

// Records every connection change and every frame the server reports.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, bool>> connections;
    std::vector<std::pair<std::string, std::string>> frames;

    static void onConnection(void* context, const char* browser, bool connected) {
        auto* self = static_cast<Recorder*>(context);
        std::lock_guard lock(self->mutex);
        self->connections.emplace_back(browser, connected);
        self->changed.notify_all();
    }
    bool waitForConnections(std::size_t count) {
        return waitOn(mutex, changed, [&] { return connections.size() >= count; });
    }
    bool waitForFrames(std::size_t count) {
        return waitOn(mutex, changed, [&] { return frames.size() >= count; });
    }
};

class Client {
public:
    explicit Client(const std::string& path)
        : fd_(bridge::connectToSocket(path).fd) {}
    ~Client() { close(); }
    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool send(const std::string& body) { return bridge::writeFrame(fd_, body); }
    bool sendRaw(const std::string& bytes) {
        return bridge::writeAll(fd_, bytes.data(), bytes.size());
    }
    bool announce(const std::string& browser) {
        return send("{\"message\":\"connect\",\"browser\":\"" + browser + "\"}");
    }
    bridge::FrameRead read() { return bridge::readFrame(fd_); }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

class BrowserAdapterServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvncore::Logger::addSink(log);
        callbackId =
            qvncore::BrowserDetector::addConnectionCallbackC(&recorder, &Recorder::onConnection);
        BrowserAdapterServer::setFrameObserver(
            [this](const std::string& browser, const std::string& body) {
                std::lock_guard lock(recorder.mutex);
                recorder.frames.emplace_back(browser, body);
                recorder.changed.notify_all();
            });
        ASSERT_TRUE(BrowserAdapterServer::start());
        path = BrowserAdapterServer::socketPath();
    }
    void TearDown() override {
        BrowserAdapterServer::stop();
        BrowserAdapterServer::setFrameObserver(nullptr);
        qvncore::BrowserDetector::removeConnectionCallback(callbackId);
        qvncore::Logger::removeSink(log);
    }

    TempHome home;
    std::shared_ptr<LogWaiter> log = std::make_shared<LogWaiter>();
    Recorder recorder;
    unsigned long callbackId = 0;
    std::string path;
};

TEST_F(BrowserAdapterServerTest, ListensInAFolderOfItsOwnInTheRuntimeFolder) {
    EXPECT_EQ(path, home.runtime() + "/net.quorvane.Tindrel/o.sock");
    struct stat info {};
    ASSERT_EQ(::stat(bridge::socketFolder(bridge::kReleaseContainer).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/Library")) << "nothing in the home";
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    BrowserAdapterServer::stop();
    EXPECT_NE(::lstat(path.c_str(), &info), 0) << "the socket file goes with the server";
}

TEST_F(BrowserAdapterServerTest, TheHandshakeMarksTheBrowserConnectedUntilItsConnectionCloses) {
    Client chrome(path);
    ASSERT_TRUE(chrome.valid());
    ASSERT_TRUE(chrome.send("{\"tabs\":[]}"));
    ASSERT_TRUE(recorder.waitForFrames(1));
    EXPECT_FALSE(qvncore::WorkspaceManager::browserConnected("chrome"));
    EXPECT_EQ(recorder.frames[0], (std::pair<std::string, std::string>{"", "{\"tabs\":[]}"}));

    ASSERT_TRUE(chrome.announce("Chrome"));
    ASSERT_TRUE(recorder.waitForConnections(1));
    EXPECT_EQ(recorder.connections[0], (std::pair<std::string, bool>{"chrome", true}));
    EXPECT_TRUE(qvncore::WorkspaceManager::browserConnected("chrome"));
    EXPECT_FALSE(qvncore::WorkspaceManager::browserConnected("firefox"));
    EXPECT_EQ(BrowserAdapterServer::connectedBrowsers(), std::vector<std::string>{"chrome"});
    for (const auto& status : qvncore::Core::browserStatuses()) {
        EXPECT_EQ(status.connected, status.browserType == "chrome") << status.browserType;
    }

    chrome.close();
    ASSERT_TRUE(recorder.waitForConnections(2));
    EXPECT_EQ(recorder.connections[1], (std::pair<std::string, bool>{"chrome", false}));
    EXPECT_FALSE(qvncore::WorkspaceManager::browserConnected("chrome"));
    EXPECT_TRUE(BrowserAdapterServer::connectedBrowsers().empty());
}

TEST_F(BrowserAdapterServerTest, ABrowserStaysConnectedWhileAnyOfItsConnectionsIsOpen) {
    Client first(path);
    Client second(path);
    Client firefox(path);
    ASSERT_TRUE(first.announce("chrome"));
    ASSERT_TRUE(second.announce("chrome"));
    ASSERT_TRUE(firefox.announce("firefox"));
    ASSERT_TRUE(recorder.waitForFrames(3));
    EXPECT_EQ(BrowserAdapterServer::connectedBrowsers(),
              (std::vector<std::string>{"chrome", "firefox"}));
    first.close();
    firefox.close();
    ASSERT_TRUE(recorder.waitForConnections(3));
    EXPECT_EQ(BrowserAdapterServer::connectedBrowsers(), std::vector<std::string>{"chrome"});
    // Each browser changed state once each way at most: chrome came once, firefox came and went.
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.connections, (std::vector<std::pair<std::string, bool>>{
                                        {"chrome", true}, {"firefox", true}, {"firefox", false}}));
}

// Chromium's row is Chrome's: the Chromium adapter announces "chrome", and a connection counts
// for a browser only under that browser's own key, so a name the core's table does not have
// connects no row, not even the one of the browser it resembles.
TEST_F(BrowserAdapterServerTest, ABrowserCountsAsConnectedOnlyUnderItsOwnKey) {
    auto connectedRows = [] {
        std::vector<std::string> rows;
        for (const auto& status : qvncore::Core::browserStatuses()) {
            if (status.connected) {
                rows.push_back(status.browserType);
            }
        }
        return rows;
    };
    Client chromium(path);
    ASSERT_TRUE(chromium.announce("chromium"));
    ASSERT_TRUE(recorder.waitForConnections(1));
    EXPECT_FALSE(qvncore::WorkspaceManager::browserConnected("chrome"));
    EXPECT_TRUE(connectedRows().empty());

    Client chrome(path);
    ASSERT_TRUE(chrome.announce("chrome"));
    ASSERT_TRUE(recorder.waitForConnections(2));
    EXPECT_TRUE(qvncore::WorkspaceManager::browserConnected("chrome"));
    EXPECT_EQ(connectedRows(), std::vector<std::string>{"chrome"});
    // The row holds no more than a connection does: gone with it, whatever else stays open.
    chrome.close();
    ASSERT_TRUE(recorder.waitForConnections(3));
    EXPECT_TRUE(connectedRows().empty());
}

TEST_F(BrowserAdapterServerTest, FramesArePushedToTheConnectionsOfOneBrowser) {
    Client chrome(path);
    Client firefox(path);
    ASSERT_TRUE(chrome.announce("chrome"));
    ASSERT_TRUE(firefox.announce("firefox"));
    ASSERT_TRUE(recorder.waitForConnections(2));
    EXPECT_EQ(BrowserAdapterServer::pushFrame("firefox", "{\"restore\":1}"), 1);
    EXPECT_EQ(BrowserAdapterServer::pushFrame("edge", "{\"restore\":1}"), 0);
    EXPECT_EQ(BrowserAdapterServer::pushFrame("firefox", ""), 0) << "no frame holds nothing";
    EXPECT_EQ(firefox.read().body, "{\"restore\":1}");
    // A frame of the largest size goes through whole.
    const std::string body = "\"" + std::string(bridge::kMaxFrameLength - 2, 'z') + "\"";
    auto reader = std::async(std::launch::async, [&chrome] { return chrome.read(); });
    EXPECT_EQ(BrowserAdapterServer::pushFrame("chrome", body), 1);
    EXPECT_EQ(reader.get().body, body);
}

TEST_F(BrowserAdapterServerTest, SplitAndJoinedFramesArriveWhole) {
    Client client(path);
    const std::string bytes = frame("{\"n\":1}") + frame("{\"n\":2}");
    ASSERT_TRUE(client.sendRaw(bytes.substr(0, 1)));
    ASSERT_TRUE(client.sendRaw(bytes.substr(1, 3)));
    ASSERT_TRUE(client.sendRaw(bytes.substr(4)));
    ASSERT_TRUE(recorder.waitForFrames(2));
    EXPECT_EQ(recorder.frames[0].second, "{\"n\":1}");
    EXPECT_EQ(recorder.frames[1].second, "{\"n\":2}");
}

TEST_F(BrowserAdapterServerTest, ALengthOutsideTheRuleClosesOnlyThatConnection) {
    for (const std::uint32_t length : {0u, 1048577u}) {
        Client good(path);
        Client bad(path);
        const std::size_t before = recorder.frames.size();
        ASSERT_TRUE(good.announce("edge"));
        ASSERT_TRUE(bad.announce("brave"));
        ASSERT_TRUE(recorder.waitForFrames(before + 2));
        ASSERT_TRUE(bad.sendRaw(header(length)));
        ASSERT_TRUE(
            log->waitFor("BrowserAdapterServer: closed a connection that announced a frame of " +
                         std::to_string(length) + " bytes"));
        EXPECT_EQ(bad.read().status, bridge::FrameRead::Status::end);
        EXPECT_FALSE(qvncore::WorkspaceManager::browserConnected("brave"));
        EXPECT_EQ(BrowserAdapterServer::pushFrame("edge", "{}"), 1);
        EXPECT_EQ(good.read().body, "{}");
    }
}

TEST_F(BrowserAdapterServerTest, ServesManyClientsAtOnce) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 40; ++i) {
        clients.push_back(std::make_unique<Client>(path));
        ASSERT_TRUE(clients.back()->valid());
        ASSERT_TRUE(clients.back()->send("{\"i\":" + std::to_string(i) + "}"));
    }
    ASSERT_TRUE(recorder.waitForFrames(40));
    EXPECT_EQ(BrowserAdapterServer::connectionCount(), 40);
    clients.clear();
    EXPECT_TRUE(bridgetest::waitUntil([] { return BrowserAdapterServer::connectionCount() == 0; }));
}

TEST_F(BrowserAdapterServerTest, ConnectionsBeyondTheCapAreClosedAtOnce) {
    const int cap = BrowserAdapterServer::kMaxConnections;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < cap; ++i) {
        clients.push_back(std::make_unique<Client>(path));
        ASSERT_TRUE(clients.back()->valid());
    }
    ASSERT_TRUE(
        bridgetest::waitUntil([&] { return BrowserAdapterServer::connectionCount() == cap; }));
    Client extra(path);
    ASSERT_TRUE(extra.valid()) << "the connect itself succeeds; the server closes it";
    // A bounded wait: a server that kept the connection would leave the read waiting.
    const timeval wait{10, 0};
    ::setsockopt(extra.fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    EXPECT_EQ(extra.read().status, bridge::FrameRead::Status::end);
    EXPECT_TRUE(log->waitFor("BrowserAdapterServer: refused a connection: " + std::to_string(cap) +
                             " connections are open already"));
    EXPECT_EQ(BrowserAdapterServer::connectionCount(), cap);

    // A peer that goes on connecting grows the log by no line more while the cap holds.
    constexpr int kFlood = 300;
    for (int i = 0; i < kFlood; ++i) {
        Client more(path);
        ASSERT_TRUE(more.valid());
        ::setsockopt(more.fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ASSERT_EQ(more.read().status, bridge::FrameRead::Status::end);
    }
    EXPECT_EQ(log->countStartingWith("BrowserAdapterServer: refused"), 1u);

    // A place that frees is taken again.
    clients.pop_back();
    ASSERT_TRUE(
        bridgetest::waitUntil([&] { return BrowserAdapterServer::connectionCount() == cap - 1; }));
    Client next(path);
    ASSERT_TRUE(next.announce("opera"));
    ASSERT_TRUE(recorder.waitForConnections(1));
    EXPECT_EQ(BrowserAdapterServer::connectionCount(), cap);
    // The run of refusals ended with that connection: its count in one line.
    EXPECT_TRUE(log->waitFor("BrowserAdapterServer: refused " + std::to_string(kFlood) +
                             " more connections after that one"));
    EXPECT_EQ(log->countStartingWith("BrowserAdapterServer: refused"), 2u);
}

// The adapter below has a new frame on its way whenever the server has read one (the observer
// writes it, on the server's thread): it never pauses. Another adapter is still heard, and a
// stop still ends the server at once.
TEST_F(BrowserAdapterServerTest, AnAdapterThatWritesWithoutPauseStarvesNoOtherNorTheStop) {
    Client busy(path);
    Client other(path);
    ASSERT_TRUE(busy.valid() && other.valid());
    const std::string busyFrame = frame("\"" + std::string(1022, 'b') + "\"");
    std::atomic<bool> flooding{true};
    std::atomic<int> busyFrames{0};
    BrowserAdapterServer::setFrameObserver(
        [&, fd = busy.fd()](const std::string& browser, const std::string& body) {
            if (body.size() == 1024 && body[1] == 'b') {
                ++busyFrames;
                if (flooding) {
                    bridge::writeAll(fd, busyFrame.data(), busyFrame.size());
                }
                return;
            }
            std::lock_guard lock(recorder.mutex);
            recorder.frames.emplace_back(browser, body);
            recorder.changed.notify_all();
        });
    ASSERT_TRUE(busy.sendRaw(busyFrame));
    ASSERT_TRUE(bridgetest::waitUntil([&] { return busyFrames > 100; }));

    ASSERT_TRUE(other.send("{\"other\":1}"));
    const bool heard = recorder.waitForFrames(1);
    auto stopping = std::async(std::launch::async, [] { BrowserAdapterServer::stop(); });
    const bool stopped = stopping.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Lets a server that is still busy with that adapter go, so that the test ends either way.
    flooding = false;
    stopping.wait();
    EXPECT_TRUE(heard) << "the other adapter's frame never arrived";
    EXPECT_TRUE(stopped) << "the stop waited for the busy adapter";
}

TEST_F(BrowserAdapterServerTest, StoppingReportsEveryBrowserDisconnected) {
    Client chrome(path);
    ASSERT_TRUE(chrome.announce("chrome"));
    ASSERT_TRUE(recorder.waitForConnections(1));
    BrowserAdapterServer::stop();
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.connections.back(), (std::pair<std::string, bool>{"chrome", false}));
    EXPECT_FALSE(qvncore::WorkspaceManager::browserConnected("chrome"));
}

TEST_F(BrowserAdapterServerTest, AStaleSocketFileIsReplacedAndALiveServerIsLeftAlone) {
    BrowserAdapterServer::stop();
    // Left by a run that ended without stopping.
    ::close(bridgetest::listenAt(path));
    EXPECT_TRUE(BrowserAdapterServer::start());
    Client client(path);
    EXPECT_TRUE(client.valid());
    BrowserAdapterServer::stop();

    bridgetest::FakeCore other(path);
    EXPECT_FALSE(BrowserAdapterServer::start());
    EXPECT_TRUE(log->waitFor("BrowserAdapterServer: another server listens at " + path +
                             "; this one does not serve"));
    Client toOther(path);
    EXPECT_TRUE(toOther.valid()) << "the other server still has its socket";
}

// A home of 48 bytes or more made the socket's path under it too long for an address, and the
// core served no adapter at all.
TEST_F(BrowserAdapterServerTest, ALongHomeFolderChangesNothing) {
    BrowserAdapterServer::stop();
    const std::string longHome = home.path() + "/" + std::string(150, 'h');
    ASSERT_EQ(::mkdir(longHome.c_str(), 0700), 0);
    ::setenv("HOME", longHome.c_str(), 1);
    ASSERT_TRUE(BrowserAdapterServer::start());
    EXPECT_EQ(BrowserAdapterServer::socketPath(), path);
    Client client(path);
    EXPECT_TRUE(client.valid());
}

// The folder of ours is there already, but not as the server would make it: it serves nowhere
// rather than in a folder another user may enter or that leads elsewhere.
TEST_F(BrowserAdapterServerTest, AFolderOfOursThatOthersMayEnterOrThatIsALinkIsNotServedIn) {
    BrowserAdapterServer::stop();
    const std::string folder = bridge::socketFolder(bridge::kReleaseContainer);
    std::filesystem::remove_all(folder);
    const std::string elsewhere = home.path() + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    // The mode the folder is made with; none: a link to a private folder of ours.
    struct Case {
        const char* name;
        std::optional<mode_t> mode;
        std::string line;
    };
    const Case cases[] = {
        {"open to everyone", 0777,
         folder + " may be entered by other users (mode 0777); the socket is not served"},
        {"open to the group", 0750,
         folder + " may be entered by other users (mode 0750); the socket is not served"},
        {"a link to a folder of ours", std::nullopt,
         folder + " is not a folder; the socket is not served"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mode) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(folder.c_str(), *c.mode), 0);
        } else {
            ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
        }
        EXPECT_FALSE(BrowserAdapterServer::start());
        EXPECT_TRUE(log->waitFor("BrowserAdapterServer: " + c.line));
        EXPECT_FALSE(BrowserAdapterServer::isRunning());
        EXPECT_FALSE(std::filesystem::exists(folder + "/o.sock"));
        EXPECT_FALSE(std::filesystem::exists(elsewhere + "/o.sock"));
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        if (c.mode) {
            EXPECT_EQ(info.st_mode & 0777, *c.mode) << "left as it was";
        } else {
            EXPECT_TRUE(S_ISLNK(info.st_mode)) << "left as it was";
        }
        std::filesystem::remove(folder);
    }
}

// Needs root; where it skips, CTest says so (a suite of its own, see tests/CMakeLists.txt).
using ForeignUserServerTest = BrowserAdapterServerTest;

TEST_F(ForeignUserServerTest, AFolderOfOursThatAnotherUserOwnsIsNotServedIn) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    BrowserAdapterServer::stop();
    const std::string folder = bridge::socketFolder(bridge::kReleaseContainer);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(BrowserAdapterServer::start());
    EXPECT_TRUE(log->waitFor("BrowserAdapterServer: " + folder +
                             " belongs to user 65534; the socket is not served"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/o.sock"));
}

TEST_F(ForeignUserServerTest, PeersOfAnotherUserAreRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    // Let another user reach the socket, so that only the peer check stands in its way.
    std::string folder = bridge::socketFolder(bridge::kReleaseContainer);
    for (std::string p = folder; p.size() >= home.path().size(); p = p.substr(0, p.rfind('/'))) {
        ::chmod(p.c_str(), 0755);
    }
    ::chmod(path.c_str(), 0777);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(3);
        }
        const std::string hello = frame("{\"message\":\"connect\",\"browser\":\"chrome\"}");
        (void)!::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
        char byte;
        // The server closes the connection without reading it: the end of the stream, or a
        // reset since the handshake was left unread.
        ::_exit(::read(fd, &byte, 1) <= 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(log->waitFor("BrowserAdapterServer: refused a peer of user 65534"));
    EXPECT_FALSE(qvncore::WorkspaceManager::browserConnected("chrome"));
}

TEST(BrowserDetectorTest, CallbacksAreRegisteredAndRemovedById) {
    EXPECT_EQ(qvncore::BrowserDetector::addConnectionCallbackC(nullptr, nullptr), 0u);
    Recorder recorder;
    const auto id =
        qvncore::BrowserDetector::addConnectionCallbackC(&recorder, &Recorder::onConnection);
    EXPECT_NE(id, 0u);
    qvncore::BrowserDetector::notifyConnectionChanged("opera", true);
    qvncore::BrowserDetector::removeConnectionCallback(id);
    qvncore::BrowserDetector::notifyConnectionChanged("opera", false);
    EXPECT_EQ(recorder.connections, (std::vector<std::pair<std::string, bool>>{{"opera", true}}));
}

} // namespace
