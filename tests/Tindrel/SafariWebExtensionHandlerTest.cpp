/*
 * Feeds JSON requests to the handler and checks both the reply and the frames that reach a
 * FakeCore on the socket path. A request goes through reply(), or through beginRequest() and its
 * context, to one client whose connection is kept from one request to the next. A connect, or a
 * poll that finds no connection, sends a handshake frame, while a send opens a connection if
 * needed and forwards the payload alone. Traffic is asynchronous, so the tests wait for frames
 * before comparing them.
 */
#include "TindrelTestSupport.h"

#include "Tindrel/SafariWebExtensionHandler.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using bridgetest::FakeCore;
using bridgetest::TempHome;
using tindrel::Json;
using tindrel::QvnNativeClientSafari;
using tindrel::SafariWebExtensionHandler;
using tindreltest::LogRecorder;

namespace {

// Compared with received frames as exact text, so the key order and the absence of spaces matter.
const std::string kSafariHandshake = "{\"browser\":\"safari\",\"message\":\"connect\"}";

class SafariWebExtensionHandlerTest : public ::testing::Test {
protected:
    Json request(const Json& message) { return handler.reply(message); }

    // Declaration order is construction order: the handler is built from the client, so it comes
    // last. Destruction runs backwards, so the recorder and the home folder outlive the client.
    TempHome home;
    LogRecorder log;
    QvnNativeClientSafari client{bridge::kReleaseContainer};
    SafariWebExtensionHandler handler{client};
};

TEST_F(SafariWebExtensionHandlerTest, RequestsThatNeedNoConnection) {
    struct Case {
        const char* request;
        Json reply;
    };
    // Types match case-sensitively, so "Connect" is unknown, while a type that is not text makes
    // the message invalid. In the last case the inner object is the request: its type 3 is refused
    // although the outer "poll" would be valid.
    const Case cases[] = {
        {R"({"type": "send"})", {{"ok", false}, {"error", "missing payload"}}},
        {R"({"type": "send", "payload": "text"})", {{"ok", false}, {"error", "missing payload"}}},
        {R"({"type": "Connect"})", {{"error", "unknown type: Connect"}}},
        {R"({"type": 3})", {{"error", "invalid message"}}},
        {R"({})", {{"error", "invalid message"}}},
        {R"("just text")", {{"error", "invalid message"}}},
        {R"({"message": {"type": 3}, "type": "poll"})", {{"error", "invalid message"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(request(Json::parse(c.request)), c.reply) << c.request;
    }
    EXPECT_EQ(handler.reply(std::nullopt), (Json{{"error", "invalid message"}}));
    // An epoch still at 0 shows that even the two refused sends were turned down before a
    // connection was tried.
    EXPECT_EQ(client.connectionEpoch(), 0u) << "no request above may touch the connection";
}

TEST_F(SafariWebExtensionHandlerTest, BeginRequestAnswersOnceThroughTheContext) {
    struct Case {
        std::vector<tindrel::ExtensionItem> items;
        Json reply;
    };
    // No items, an item without userInfo, and userInfo without the message key must each still be
    // answered. Otherwise the caller would wait for a completion that never comes.
    const Case cases[] = {
        {{}, {{"error", "invalid message"}}},
        {{tindrel::ExtensionItem{}}, {{"error", "invalid message"}}},
        {{tindrel::ExtensionItem{Json{{"other", 1}}}}, {{"error", "invalid message"}}},
        {{tindrel::ExtensionItem{Json{{"message", {{"type", "x"}}}}}},
         {{"error", "unknown type: x"}}},
    };
    for (const Case& c : cases) {
        tindrel::ExtensionContext context;
        context.inputItems = c.items;
        // Collecting the replies in a vector lets the test tell no answer and a double answer from
        // exactly one.
        std::vector<Json> replies;
        context.completeRequestReturningItems = [&](std::vector<tindrel::ExtensionItem> items) {
            // This ASSERT leaves only the lambda. Nothing is then pushed, so the size check after
            // beginRequest() stops the test.
            ASSERT_EQ(items.size(), 1u);
            replies.push_back((*items[0].userInfo)[tindrel::kExtensionMessageKey]);
        };
        handler.beginRequest(context);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], c.reply);
    }
}

TEST_F(SafariWebExtensionHandlerTest, PollWithoutAServerReportsTheDiagnostics) {
    const Json reply = request({{"type", "poll"}});
    EXPECT_EQ(reply["connected"], false);
    EXPECT_EQ(reply["messages"], Json::array());
    // Every candidate must have been tried, not just the first. The fresh home has no socket file,
    // hence ENOENT for the first failure.
    EXPECT_EQ(reply["diagnostics"]["attemptedPaths"].size(), client.ipcSocketCandidates().size());
    EXPECT_EQ(reply["diagnostics"]["failures"][0]["errno"], ENOENT);
}

// Whoever serialises the reply (the extension host does, as JSON text) gets valid UTF-8 even
// when a folder's name is not.
TEST_F(SafariWebExtensionHandlerTest, ARuntimeFolderWhoseNameIsNotUtf8GivesAReplyThatSerialises) {
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, but here a "/" or the end of the text
    // follows. It is therefore invalid and is reported as U+FFFD, the bytes EF BF BD.
    const std::string latin1 = home.path() + "/caf\xe9";
    ASSERT_EQ(::mkdir(latin1.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", latin1.c_str(), 1);
    Json reply = request({{"type", "poll"}});
    std::string text;
    // The JSON library's dump() throws on invalid UTF-8 by default, so a raw path in the reply
    // would fail here.
    ASSERT_NO_THROW(text = reply.dump());
    EXPECT_EQ(reply["diagnostics"]["attemptedPaths"][0],
              home.path() + "/caf\xef\xbf\xbd/net.quorvane.Tindrel/o.sock");

    // The core listens under the raw byte name. Connecting must use that name too; only the path
    // in the reply carries the replacement character.
    FakeCore core(latin1 + "/net.quorvane.Tindrel/o.sock");
    reply = request({{"type", "connect"}});
    ASSERT_NO_THROW(text = reply.dump());
    EXPECT_EQ(reply["diagnostics"]["connectedPath"],
              home.path() + "/caf\xef\xbf\xbd/net.quorvane.Tindrel/o.sock");
}

TEST_F(SafariWebExtensionHandlerTest, ConnectSendsTheHandshakeWithTheRequestedBrowser) {
    FakeCore core(home.socketPath());
    Json reply = request({{"type", "connect"}, {"browser", "chrome"}});
    // Comparing the whole object also shows that a successful connect reports no attempted paths
    // or failures.
    EXPECT_EQ(reply, (Json{{"connected", true},
                           {"messages", Json::array()},
                           {"diagnostics", {{"connectedPath", home.socketPath()}}}}));
    // A browser name that is not text, and a second connect on the same connection.
    reply = request({{"type", "connect"}, {"browser", 5}});
    // The number 5 is no usable browser name, so the handshake falls back to "safari" instead of
    // the request failing.
    EXPECT_EQ(reply["connected"], true);
    ASSERT_TRUE(core.waitForFrames(2));
    EXPECT_EQ(core.frames(),
              (std::vector<std::string>{"{\"browser\":\"chrome\",\"message\":\"connect\"}",
                                        kSafariHandshake}));
    // Two handshakes but one accepted connection: the second connect reuses the open one.
    EXPECT_EQ(core.accepted(), 1u);
}

TEST_F(SafariWebExtensionHandlerTest, TheInnerMessageObjectIsTheRequest) {
    FakeCore core(home.socketPath());
    // In these braces {1, 2} becomes an array, because its first element is not text, while the
    // pairs that start with a text become object members.
    const Json reply = request({{"message", {{"type", "send"}, {"payload", {{"tabs", {1, 2}}}}}}});
    EXPECT_EQ(reply, (Json{{"ok", true}, {"connected", true}, {"messages", Json::array()}}));
    ASSERT_TRUE(core.waitForFrames(1));
    // The frame is the payload's compact JSON, without the surrounding type or message.
    EXPECT_EQ(core.frames(), std::vector<std::string>{"{\"tabs\":[1,2]}"});

    // A "message" that is text leaves the outer object as the request.
    const Json poll = request({{"message", "hello"}, {"type", "poll"}});
    EXPECT_EQ(poll["connected"], true);
}

TEST_F(SafariWebExtensionHandlerTest, SendWhileDisconnectedReconnectsWithoutAHandshake) {
    FakeCore core(home.socketPath());
    EXPECT_EQ(request({{"type", "send"}, {"payload", {{"n", 1}}}})["ok"], true);
    EXPECT_EQ(request({{"type", "poll"}})["connected"], true);
    ASSERT_TRUE(core.waitForFrames(1));
    // The poll in between found the connection open and must add no frame. Had it sent a
    // handshake, that would be frame 1 and the check of frames()[1] below could not tell it from
    // the later one.
    EXPECT_EQ(core.frames(), std::vector<std::string>{"{\"n\":1}"});

    // A poll that finds no connection opens one and announces Safari.
    client.disconnect();
    EXPECT_EQ(request({{"type", "poll"}})["connected"], true);
    ASSERT_TRUE(core.waitForFrames(2));
    EXPECT_EQ(core.frames()[1], kSafariHandshake);
}

TEST_F(SafariWebExtensionHandlerTest, MessagesOfTheCoreComeBackOnceWithTheNextRequest) {
    FakeCore core(home.socketPath());
    ASSERT_EQ(request({{"type", "connect"}})["connected"], true);
    // Once the handshake has arrived the core has the connection, so the pushes below have
    // somewhere to go.
    ASSERT_TRUE(core.waitForFrames(1));
    ASSERT_TRUE(core.push("{\"restore\":1}"));
    ASSERT_TRUE(core.push("{\"restore\":2}"));
    // Gathered over several rounds, since the two messages may come back in one reply or in two.
    Json messages = Json::array();
    // The reader takes the frames in on its own thread; any request type hands them over.
    ASSERT_TRUE(tindreltest::waitUntil([&] {
        const Json reply = request({{"type", "send"}, {"payload", {{"ack", true}}}});
        for (const auto& m : reply["messages"]) {
            messages.push_back(m);
        }
        return messages.size() >= 2;
    }));
    // Both arrive in the order they were pushed, and neither is repeated by a later reply.
    EXPECT_EQ(messages, (Json{{{"restore", 1}}, {{"restore", 2}}}));
    EXPECT_EQ(request({{"type", "poll"}})["messages"], Json::array());
}

TEST_F(SafariWebExtensionHandlerTest, APayloadTooLargeForAFrameIsRefused) {
    FakeCore core(home.socketPath());
    // The text alone fills a frame, so the JSON around it takes the payload 8 bytes over the
    // limit.
    const std::string big(bridge::kMaxFrameLength, 'x');
    EXPECT_EQ(request({{"type", "send"}, {"payload", {{"p", big}}}}),
              (Json{{"ok", false}, {"error", "payload too large"}}));
    // The size is checked before connecting, so a refused payload opens no connection.
    EXPECT_EQ(core.accepted(), 0u);
    // The largest payload that fits goes through.
    const std::string fits(bridge::kMaxFrameLength - 8, 'x');
    EXPECT_EQ(Json({{"p", fits}}).dump().size(), bridge::kMaxFrameLength);
    EXPECT_EQ(request({{"type", "send"}, {"payload", {{"p", fits}}}})["ok"], true);
    ASSERT_TRUE(core.waitForFrames(1));
    EXPECT_EQ(core.frames()[0].size(), bridge::kMaxFrameLength);
}

} // namespace
