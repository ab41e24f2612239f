#include "TindrelTestSupport.h"

#include "BrowserBridge/SocketLocation.h"
#include "Tindrel/QvnNativeClientSafari.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include <pthread.h>

using bridgetest::FakeCore;
using bridgetest::TempHome;
using tindrel::Json;
using tindrel::QvnNativeClientSafari;
using tindreltest::kReaderExited;
using tindreltest::kReaderStale;
using tindreltest::LogRecorder;

namespace {

class QvnNativeClientSafariTest : public ::testing::Test {
protected:
    TempHome home;
    LogRecorder log;
};

TEST_F(QvnNativeClientSafariTest, CandidatesAreTheRuntimeFolderFirstThenTheHomesEarlierPlace) {
    const std::string passwordHome = bridge::passwordDatabaseHome();
    const std::vector<std::string> runtimes = bridge::runtimeFolders();
    ASSERT_EQ(runtimes.front(), home.runtime());
    QvnNativeClientSafari debugBuild(bridge::kDebugContainer);
    std::vector<std::string> expected;
    for (const std::string& runtime : runtimes) {
        for (const char* container : {bridge::kDebugContainer, bridge::kReleaseContainer}) {
            expected.push_back(runtime + "/" + container + "/o.sock");
        }
    }
    for (const std::string& h : {home.path(), passwordHome}) {
        expected.push_back(bridge::legacySocketPath(h, bridge::kDebugContainer));
        expected.push_back(bridge::legacySocketPath(h, bridge::kReleaseContainer));
    }
    EXPECT_EQ(debugBuild.ipcSocketCandidates(), expected);

    // The running build tries its own container first.
    QvnNativeClientSafari releaseBuild(bridge::kReleaseContainer);
    EXPECT_EQ(releaseBuild.ipcSocketCandidates()[0], home.socketPath());
    EXPECT_EQ(releaseBuild.ipcSocketCandidates()[1], home.socketPath(bridge::kDebugContainer));

    // The environment's home and the password database's agree: each candidate once.
    ::setenv("HOME", passwordHome.c_str(), 1);
    const auto candidates = releaseBuild.ipcSocketCandidates();
    ASSERT_EQ(candidates.size(), 2 * runtimes.size() + 2);
    EXPECT_EQ(candidates[2 * runtimes.size()],
              bridge::legacySocketPath(passwordHome, bridge::kReleaseContainer));
}

TEST_F(QvnNativeClientSafariTest, ACoreStillServingInTheEarlierPlaceIsReached) {
    FakeCore core(home.legacySocketPath());
    QvnNativeClientSafari client(bridge::kReleaseContainer);
    ASSERT_TRUE(client.connect());
    EXPECT_EQ(client.connectDiagnostics(), (Json{{"connectedPath", home.legacySocketPath()}}));
}

TEST_F(QvnNativeClientSafariTest, DiagnosticsStartEmptyAndRecordEveryFailureWithItsErrno) {
    QvnNativeClientSafari client(bridge::kReleaseContainer);
    EXPECT_EQ(client.connectDiagnostics(), Json::object());

    // The release socket file exists but nobody listens; the others do not exist.
    ::close(bridgetest::listenAt(home.socketPath()));
    EXPECT_FALSE(client.connect());
    const Json diagnostics = client.connectDiagnostics();
    EXPECT_EQ(diagnostics["attemptedPaths"].get<std::vector<std::string>>(),
              client.ipcSocketCandidates());
    const Json& failures = diagnostics["failures"];
    ASSERT_EQ(failures.size(), client.ipcSocketCandidates().size());
    EXPECT_EQ(failures[0], (Json{{"path", home.socketPath()},
                                 {"errno", ECONNREFUSED},
                                 {"error", std::strerror(ECONNREFUSED)}}));
    EXPECT_EQ(failures[1], (Json{{"path", home.socketPath(bridge::kDebugContainer)},
                                 {"errno", ENOENT},
                                 {"error", std::strerror(ENOENT)}}));
    EXPECT_EQ(log.count("QvnNativeClientSafari: Connect failed for " + home.socketPath() + " (" +
                        std::to_string(ECONNREFUSED) + "): " + std::strerror(ECONNREFUSED)),
              1);
    EXPECT_EQ(log.count("QvnNativeClientSafari: Failed to connect to any IPC socket candidate"), 1);

    FakeCore core(home.socketPath());
    ASSERT_TRUE(client.connect());
    EXPECT_EQ(client.connectDiagnostics(), (Json{{"connectedPath", home.socketPath()}}));
    EXPECT_EQ(log.count("QvnNativeClientSafari: Connected to IPC socket: " + home.socketPath()), 1);
}

// A socket address holds 107 bytes of path on Linux.
TEST_F(QvnNativeClientSafariTest, PathsOf107BytesAreTriedAndOf108AreListedButSkipped) {
    const std::size_t suffix = std::string("/net.quorvane.Tindrel/o.sock").size();
    for (const std::size_t length : {std::size_t{107}, std::size_t{108}}) {
        const std::string runtime =
            home.path() + "/" + std::string(length - suffix - home.path().size() - 1, 'r');
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        QvnNativeClientSafari client(bridge::kReleaseContainer);
        const std::string path = bridge::socketPath(bridge::kReleaseContainer);
        ASSERT_EQ(path.size(), length);
        EXPECT_FALSE(client.connect());
        const Json diagnostics = client.connectDiagnostics();
        EXPECT_EQ(diagnostics["attemptedPaths"][0], path);
        const bool recorded =
            std::any_of(diagnostics["failures"].begin(), diagnostics["failures"].end(),
                        [&](const Json& failure) { return failure["path"] == path; });
        EXPECT_EQ(recorded, length == 107) << length;
    }
}

TEST_F(QvnNativeClientSafariTest, ConnectWhileConnectedChangesNothing) {
    FakeCore core(home.socketPath());
    QvnNativeClientSafari client(bridge::kReleaseContainer);
    ASSERT_TRUE(client.connect());
    const auto epoch = client.connectionEpoch();
    const Json diagnostics = client.connectDiagnostics();
    EXPECT_TRUE(client.connect());
    EXPECT_EQ(client.connectionEpoch(), epoch);
    EXPECT_EQ(client.connectDiagnostics(), diagnostics);
    EXPECT_TRUE(core.waitForClients(1));
    EXPECT_EQ(core.accepted(), 1u);
}

TEST_F(QvnNativeClientSafariTest, TheServerClosingEndsTheReaderAndTheNextSendReconnects) {
    FakeCore core(home.socketPath());
    QvnNativeClientSafari client(bridge::kReleaseContainer);
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(core.waitForClients(1));
    core.dropClients();
    ASSERT_TRUE(log.waitFor(kReaderExited));
    EXPECT_FALSE(client.isConnected());

    EXPECT_TRUE(client.send(Json{{"after", "drop"}}));
    ASSERT_TRUE(core.waitForFrames(1));
    EXPECT_EQ(core.frames(), std::vector<std::string>{"{\"after\":\"drop\"}"});
    EXPECT_EQ(core.accepted(), 2u);
}

TEST_F(QvnNativeClientSafariTest, ASendIsRetriedAfterTheServerRestarts) {
    auto core = std::make_unique<FakeCore>(home.socketPath());
    QvnNativeClientSafari client(bridge::kReleaseContainer);
    ASSERT_TRUE(client.send(Json{{"n", 1}}));
    ASSERT_TRUE(core->waitForFrames(1));
    core.reset();
    core = std::make_unique<FakeCore>(home.socketPath());
    EXPECT_TRUE(client.send(Json{{"n", 2}}));
    ASSERT_TRUE(core->waitForFrames(1));
    EXPECT_EQ(core->frames(), std::vector<std::string>{"{\"n\":2}"});
    EXPECT_TRUE(client.isConnected());
}

TEST_F(QvnNativeClientSafariTest, DisconnectWakesTheReaderWhichFindsItsEpochStale) {
    FakeCore core(home.socketPath());
    QvnNativeClientSafari client(bridge::kReleaseContainer);
    ASSERT_TRUE(client.connect());
    const auto epoch = client.connectionEpoch();
    client.disconnect();
    EXPECT_EQ(client.connectionEpoch(), epoch + 1);
    ASSERT_TRUE(log.waitFor(kReaderStale));
    EXPECT_EQ(log.count(kReaderExited), 0);
    EXPECT_FALSE(client.isConnected());
    // Without a connection the epoch still moves.
    client.disconnect();
    EXPECT_EQ(client.connectionEpoch(), epoch + 2);
}

TEST_F(QvnNativeClientSafariTest, FramesAreQueuedInOrderAndNonObjectsAreDropped) {
    FakeCore core(home.socketPath());
    QvnNativeClientSafari client(bridge::kReleaseContainer);
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(core.waitForClients(1));
    ASSERT_TRUE(core.push("{\"n\":1}"));
    ASSERT_TRUE(core.push("[1,2]"));
    ASSERT_TRUE(core.push("\"text\""));
    ASSERT_TRUE(core.push("{\"n\":2}"));
    ASSERT_TRUE(log.waitFor("QvnNativeClientSafari: Failed to parse IPC message as JSON", 2));
    std::vector<Json> messages;
    ASSERT_TRUE(tindreltest::waitUntil([&] {
        for (auto& m : client.dequeueMessages()) {
            messages.push_back(m);
        }
        return messages.size() >= 2;
    }));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], (Json{{"n", 1}}));
    EXPECT_EQ(messages[1], (Json{{"n", 2}}));
    EXPECT_TRUE(client.isConnected());
}

TEST_F(QvnNativeClientSafariTest, AnInvalidLengthEndsTheConnection) {
    for (const std::uint32_t length : {0u, 1048577u}) {
        FakeCore core(home.socketPath());
        LogRecorder perCase;
        QvnNativeClientSafari client(bridge::kReleaseContainer);
        ASSERT_TRUE(client.connect());
        ASSERT_TRUE(core.waitForClients(1));
        ASSERT_TRUE(core.pushRaw(bridgetest::header(length)));
        ASSERT_TRUE(perCase.waitFor(kReaderExited));
        EXPECT_EQ(perCase.count("QvnNativeClientSafari: Invalid IPC message length: " +
                                std::to_string(length)),
                  1);
        EXPECT_FALSE(client.isConnected());
    }
}

TEST_F(QvnNativeClientSafariTest, TheInboxIsCappedByCountDroppingTheOldest) {
    FakeCore core(home.socketPath());
    QvnNativeClientSafari client(bridge::kReleaseContainer);
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(core.waitForClients(1));
    const int extra = 10;
    const int total = static_cast<int>(QvnNativeClientSafari::kInboxMaxMessages) + extra;
    for (int i = 0; i < total; ++i) {
        ASSERT_TRUE(core.push(Json{{"n", i}}.dump()));
    }
    ASSERT_TRUE(log.waitForPrefix("QvnNativeClientSafari: Inbox full", extra));
    const auto messages = client.dequeueMessages();
    ASSERT_EQ(messages.size(), QvnNativeClientSafari::kInboxMaxMessages);
    EXPECT_EQ(messages.front()["n"], extra);
    EXPECT_EQ(messages.back()["n"], total - 1);
    EXPECT_TRUE(client.dequeueMessages().empty());
}

TEST_F(QvnNativeClientSafariTest, TheInboxIsCappedByBytes) {
    FakeCore core(home.socketPath());
    QvnNativeClientSafari client(bridge::kReleaseContainer);
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(core.waitForClients(1));
    const std::size_t perFrame = bridge::kMaxFrameLength;
    const int fit = static_cast<int>(QvnNativeClientSafari::kInboxMaxBytes / perFrame);
    for (int i = 0; i <= fit; ++i) {
        const std::string prefix = "{\"n\":" + std::to_string(i) + ",\"p\":\"";
        const std::string body = prefix + std::string(perFrame - prefix.size() - 2, 'x') + "\"}";
        ASSERT_EQ(body.size(), perFrame);
        ASSERT_TRUE(core.push(body));
    }
    ASSERT_TRUE(log.waitForPrefix("QvnNativeClientSafari: Inbox full", 1));
    const auto messages = client.dequeueMessages();
    ASSERT_EQ(static_cast<int>(messages.size()), fit);
    EXPECT_EQ(messages.front()["n"], 1);
}

TEST_F(QvnNativeClientSafariTest, FramesOfConcurrentSendersNeverInterleave) {
    FakeCore core(home.socketPath());
    QvnNativeClientSafari client(bridge::kReleaseContainer);
    ASSERT_TRUE(client.connect());
    const int threads = 8;
    const int perThread = 100;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([&client, t] {
            for (int i = 0; i < perThread; ++i) {
                // Bodies large enough that one frame takes several writes.
                client.send(Json{{"t", t}, {"i", i}, {"pad", std::string(200000, 'a' + t)}});
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    ASSERT_TRUE(core.waitForFrames(threads * perThread, 60));
    std::vector<int> next(threads, 0);
    for (const auto& body : core.frames()) {
        const Json message = Json::parse(body, nullptr, false);
        ASSERT_TRUE(message.is_object());
        const int t = message["t"];
        EXPECT_EQ(message["i"], next[t]++);
        EXPECT_EQ(message["pad"], std::string(200000, 'a' + t));
    }
    EXPECT_EQ(core.accepted(), 1u);
}

TEST_F(QvnNativeClientSafariTest, ConcurrentConnectsOpenOneConnectionAndLeakNoDescriptor) {
    FakeCore core(home.socketPath());
    const std::size_t before = bridgetest::openDescriptorCount();
    {
        QvnNativeClientSafari client(bridge::kReleaseContainer);
        std::vector<std::thread> connectors;
        for (int t = 0; t < 8; ++t) {
            connectors.emplace_back([&client] { EXPECT_TRUE(client.connect()); });
        }
        for (auto& connector : connectors) {
            connector.join();
        }
        ASSERT_TRUE(core.waitForClients(1));
        EXPECT_EQ(core.accepted(), 1u);
        EXPECT_EQ(client.connectionEpoch(), 1u);
        client.disconnect();
        ASSERT_TRUE(log.waitFor(kReaderStale));
    }
    ASSERT_TRUE(core.waitForNoClients());
    EXPECT_EQ(bridgetest::openDescriptorCount(), before);
}

TEST_F(QvnNativeClientSafariTest, FramesOfAnEarlierConnectionAreLostOnReconnect) {
    FakeCore core(home.socketPath());
    QvnNativeClientSafari client(bridge::kReleaseContainer);
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(core.waitForClients(1));
    ASSERT_TRUE(core.push("{\"old\":true}"));
    core.dropClients();
    ASSERT_TRUE(log.waitFor(kReaderExited));
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.dequeueMessages().empty());
}

// The process's address space in bytes (VmSize): an ended thread that nobody joined keeps its
// whole stack mapped there.
std::size_t addressSpaceBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            return std::stoull(line.substr(7)) * 1024;
        }
    }
    return 0;
}

TEST_F(QvnNativeClientSafariTest, ReadersOfEarlierConnectionsAreJoinedNotKeptUntilTheClientGoes) {
    FakeCore core(home.socketPath());
    QvnNativeClientSafari client(bridge::kReleaseContainer);
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_default_np(&attributes), 0);
    std::size_t stackBytes = 0;
    pthread_attr_getstacksize(&attributes, &stackBytes);
    pthread_attr_destroy(&attributes);

    // One round first, so that what a first reader sets up once is not counted.
    const int rounds = 40;
    std::size_t before = 0;
    for (int round = 0; round <= rounds; ++round) {
        ASSERT_TRUE(client.connect());
        ASSERT_TRUE(core.waitForClients(static_cast<std::size_t>(round) + 1));
        core.dropClients();
        ASSERT_TRUE(log.waitFor(kReaderExited, round + 1));
        if (round == 0) {
            before = addressSpaceBytes();
        }
    }
    ASSERT_TRUE(client.connect());
    const std::size_t grown = addressSpaceBytes() - std::min(before, addressSpaceBytes());
    EXPECT_LT(grown, rounds / 4 * stackBytes)
        << "the address space grew by " << grown / stackBytes << " thread stacks";
}

TEST_F(QvnNativeClientSafariTest, APayloadNoFrameCanHoldIsNotSent) {
    FakeCore core(home.socketPath());
    QvnNativeClientSafari client(bridge::kReleaseContainer);
    EXPECT_FALSE(client.send(Json{{"p", std::string(bridge::kMaxFrameLength, 'x')}}));
    EXPECT_EQ(core.accepted(), 0u);
    EXPECT_FALSE(client.isConnected());
}

} // namespace
