#include "support/BridgeTestSupport.h"

#include "BrowserBridge/Frame.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>

using bridgetest::frame;
using bridgetest::header;

namespace {

struct SocketPair {
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
    ~SocketPair() {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int i) {
        if (fds[i] >= 0) {
            ::close(fds[i]);
            fds[i] = -1;
        }
    }
    int fds[2] = {-1, -1};
};

TEST(FrameTest, HeaderIsTheNativeLittleEndianLength) {
    const unsigned char bytes[4] = {0x10, 0x00, 0x00, 0x00};
    EXPECT_EQ(bridge::decodeHeader(bytes), 16u);
    unsigned char encoded[4];
    bridge::encodeHeader(0x01020304u, encoded);
    EXPECT_EQ(encoded[0], 0x04);
    EXPECT_EQ(encoded[3], 0x01);
}

TEST(FrameTest, LengthLimits) {
    struct Case {
        std::uint64_t length;
        bool valid;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{1048576, true}, Case{1048577, false},
                          Case{0xffffffffu, false}}) {
        EXPECT_EQ(bridge::isValidLength(c.length), c.valid) << c.length;
    }
}

TEST(FrameTest, ReadingAcceptsTheLimitsAndRefusesWhatLiesOutside) {
    struct Case {
        std::uint32_t length;
        bridge::FrameRead::Status status;
    };
    for (const Case& c :
         {Case{0, bridge::FrameRead::Status::badLength}, Case{1, bridge::FrameRead::Status::frame},
          Case{1048576, bridge::FrameRead::Status::frame},
          Case{1048577, bridge::FrameRead::Status::badLength}}) {
        SocketPair pair;
        std::string body(c.length == 1048577 ? 16 : c.length, 'x');
        auto writer = std::async(std::launch::async, [&] {
            return bridge::writeAll(pair.fds[0], header(c.length).data(), 4) &&
                   bridge::writeAll(pair.fds[0], body.data(), body.size());
        });
        const bridge::FrameRead read = bridge::readFrame(pair.fds[1]);
        EXPECT_EQ(read.status, c.status) << c.length;
        EXPECT_EQ(read.length, c.length);
        if (c.status == bridge::FrameRead::Status::frame) {
            EXPECT_EQ(read.body, body);
        }
        pair.closeEnd(1);
        writer.get();
    }
}

TEST(FrameTest, WritingRefusesBodiesNoFrameCanHold) {
    SocketPair pair;
    EXPECT_FALSE(bridge::writeFrame(pair.fds[0], ""));
    EXPECT_FALSE(bridge::writeFrame(pair.fds[0], std::string(1048577, 'x')));
    // Nothing reached the peer: the next frame is the first it sees.
    ASSERT_TRUE(bridge::writeFrame(pair.fds[0], "{}"));
    const bridge::FrameRead read = bridge::readFrame(pair.fds[1]);
    EXPECT_EQ(read.status, bridge::FrameRead::Status::frame);
    EXPECT_EQ(read.body, "{}");
}

TEST(FrameTest, AHeaderSplitOneAndThreeBytesIsAssembled) {
    SocketPair pair;
    const std::string bytes = frame("{\"a\":1}");
    ASSERT_TRUE(bridge::writeAll(pair.fds[0], bytes.data(), 1));
    auto reader = std::async(std::launch::async, [&] { return bridge::readFrame(pair.fds[1]); });
    ASSERT_TRUE(bridge::writeAll(pair.fds[0], bytes.data() + 1, 3));
    ASSERT_TRUE(bridge::writeAll(pair.fds[0], bytes.data() + 4, bytes.size() - 4));
    EXPECT_EQ(reader.get().body, "{\"a\":1}");

    bridge::FrameAssembler assembler;
    std::vector<std::string> frames;
    EXPECT_TRUE(assembler.feed(bytes.data(), 1, frames));
    EXPECT_TRUE(assembler.feed(bytes.data() + 1, 3, frames));
    EXPECT_TRUE(frames.empty());
    for (std::size_t i = 4; i < bytes.size(); ++i) {
        EXPECT_TRUE(assembler.feed(bytes.data() + i, 1, frames));
    }
    EXPECT_EQ(frames, std::vector<std::string>{"{\"a\":1}"});
    EXPECT_EQ(assembler.pending(), 0u);
}

// A peer that announces the largest frame and sends little of it holds memory for what it
// sent: the server keeps one assembler per connection.
TEST(FrameTest, TheAssemblerHoldsMemoryForWhatArrivedNotForWhatTheHeaderAnnounced) {
    const std::string body = "\"" + std::string(bridge::kMaxFrameLength - 2, 'm') + "\"";
    const std::string bytes = frame(body);
    bridge::FrameAssembler assembler;
    std::vector<std::string> frames;
    ASSERT_TRUE(assembler.feed(bytes.data(), 14, frames));
    EXPECT_EQ(assembler.pending(), 10u) << "the body bytes so far";
    EXPECT_LT(assembler.heldBytes(), 4096u);
    // As the body comes, the memory grows with it, never beyond twice what arrived.
    const std::size_t half = bytes.size() / 2;
    ASSERT_TRUE(assembler.feed(bytes.data() + 14, half - 14, frames));
    EXPECT_LE(assembler.heldBytes(), 2 * half + 64);
    ASSERT_TRUE(assembler.feed(bytes.data() + half, bytes.size() - half, frames));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], body);
    EXPECT_EQ(assembler.pending(), 0u);
}

TEST(FrameTest, TwoFramesInOneReadAreBothDelivered) {
    SocketPair pair;
    const std::string bytes = frame("{\"n\":1}") + frame("{\"n\":2}");
    ASSERT_TRUE(bridge::writeAll(pair.fds[0], bytes.data(), bytes.size()));
    EXPECT_EQ(bridge::readFrame(pair.fds[1]).body, "{\"n\":1}");
    EXPECT_EQ(bridge::readFrame(pair.fds[1]).body, "{\"n\":2}");

    bridge::FrameAssembler assembler;
    std::vector<std::string> frames;
    EXPECT_TRUE(assembler.feed(bytes.data(), bytes.size(), frames));
    EXPECT_EQ(frames, (std::vector<std::string>{"{\"n\":1}", "{\"n\":2}"}));
}

TEST(FrameTest, TheAssemblerStopsAtABadLengthAndKeepsEarlierFrames) {
    const std::string bytes = frame("{}") + header(0) + frame("{}");
    bridge::FrameAssembler assembler;
    std::vector<std::string> frames;
    EXPECT_FALSE(assembler.feed(bytes.data(), bytes.size(), frames));
    EXPECT_EQ(frames, std::vector<std::string>{"{}"});
    EXPECT_TRUE(assembler.broken());
    EXPECT_EQ(assembler.badLength(), 0u);
}

TEST(FrameTest, AStreamThatEndsMidFrameIsAnEndNotAFrame) {
    SocketPair pair;
    const std::string bytes = header(10) + "abc";
    ASSERT_TRUE(bridge::writeAll(pair.fds[0], bytes.data(), bytes.size()));
    pair.closeEnd(0);
    EXPECT_EQ(bridge::readFrame(pair.fds[1]).status, bridge::FrameRead::Status::end);
}

TEST(FrameTest, WritingToAClosedPeerFailsWithoutRaisingSigpipe) {
    // The default action of SIGPIPE would end this test program.
    SocketPair socketPair;
    socketPair.closeEnd(1);
    EXPECT_FALSE(bridge::writeFrame(socketPair.fds[0], "{}"));
    EXPECT_EQ(errno, EPIPE);
}

std::atomic<int> interruptions{0};
void countInterruption(int) {
    interruptions.fetch_add(1);
}

TEST(FrameTest, InterruptedReadsAreRetried) {
    struct sigaction action {};
    action.sa_handler = countInterruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read returns EINTR
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    SocketPair pair;
    std::promise<pthread_t> readerThread;
    auto reader = std::async(std::launch::async, [&] {
        readerThread.set_value(pthread_self());
        return bridge::readFrame(pair.fds[1]);
    });
    const pthread_t thread = readerThread.get_future().get();
    interruptions = 0;
    // Many signals while the reader waits for the first byte: each one that lands in read(2)
    // makes it return EINTR, which must not end the stream.
    while (interruptions.load() < 50) {
        ASSERT_EQ(reader.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        ::pthread_kill(thread, SIGUSR1);
        while (interruptions.load() == 0) {
            std::this_thread::yield();
        }
        std::this_thread::yield();
    }
    const std::string bytes = frame("{\"late\":true}");
    ASSERT_TRUE(bridge::writeAll(pair.fds[0], bytes.data(), bytes.size()));
    const bridge::FrameRead read = reader.get();
    EXPECT_EQ(read.status, bridge::FrameRead::Status::frame);
    EXPECT_EQ(read.body, "{\"late\":true}");
    ::sigaction(SIGUSR1, &previous, nullptr);
}

} // namespace
