#pragma once

// The core's side of the browser-adapter socket: a local stream socket in the user's runtime
// folder (bridge::socketPath() of the release container, see BrowserBridge/SocketLocation.h),
// served on a thread of its own. It accepts up to kMaxConnections adapters of this user (other
// users' peers are refused), reads their frames a bounded amount per peer and turn, so that one
// busy adapter neither starves the others nor delays a stop, and counts a connection as the
// browser that its connect handshake ({"message": "connect", "browser": name}) names, until that
// connection closes. Each change of a browser's connected state reaches BrowserDetector's
// connection callbacks on the server's thread. It answers nothing; what arrives is logged by
// size, not content.
//
// Started by Core::init and stopped by Core::deinit; tests may start and stop it on their own.

#include <functional>
#include <string>
#include <vector>

namespace qvncore {

class BrowserAdapterServer {
public:
    // Creates the socket's folder (mode 0700) and listens. False when it cannot, when that
    // folder exists but is not this user's alone, or when another live server already listens
    // there (that one is left alone).
    static bool start();
    // Open connections at most; one more is closed at once (every peer is this user's, so this
    // is the cap for the user).
    static constexpr int kMaxConnections = 64;
    static void stop();
    static bool isRunning();
    static std::string socketPath();

    // The lower-case keys of the browsers with at least one announced connection, sorted.
    static std::vector<std::string> connectedBrowsers();
    static bool isBrowserConnected(const std::string& key);
    // Open connections, announced or not.
    static int connectionCount();

    // Writes one frame to every connection of that browser; answers how many took it whole.
    static int pushFrame(const std::string& browserKey, const std::string& body);
    // Sees every frame that arrives, on the server's thread, with the connection's browser key
    // (empty before its handshake). For tests; none by default.
    using FrameObserver = std::function<void(const std::string& browser, const std::string& body)>;
    static void setFrameObserver(FrameObserver observer);
};

} // namespace qvncore
