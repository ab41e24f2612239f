#include "qvncore/BrowserAdapterServer.h"

#include "BrowserBridge/Frame.h"
#include "BrowserBridge/SocketConnection.h"
#include "BrowserBridge/SocketLocation.h"
#include "qvncore/BrowserDetector.h"
#include "qvncore/Logger.h"
#include "qvncore/RefusedConnections.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace qvncore {

namespace {

const std::string kTag = "BrowserAdapterServer: ";
constexpr std::size_t kReadChunk = 64 * 1024;
// What one peer may have read in one turn of the loop: a peer that writes without pause waits
// for the next turn while the others, and a stop, are seen to.
constexpr std::size_t kReadBudgetPerTurn = 4 * kReadChunk;
constexpr long kSendTimeoutSeconds = 10;
constexpr std::size_t kMaxHandshakeBytes = 4096;

// One adapter's connection. The descriptor closes with the last reference, so a push that
// still holds one never writes to a number that a later connection has reused.
struct Connection {
    explicit Connection(int descriptor)
        : fd(descriptor) {}
    ~Connection() { ::close(fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const int fd;
    std::mutex writeLock;             // one whole frame at a time
    std::string browser;              // server thread and under the state lock
    bridge::FrameAssembler assembler; // server thread only
};

struct ServerState {
    std::mutex mutex;
    std::thread thread;
    bool running = false;
    int listenFd = -1;
    int wakeFd = -1;
    std::string path;
    ino_t socketInode = 0;
    std::map<int, std::shared_ptr<Connection>> connections;
    std::map<std::string, int> browserConnections; // key -> announced connections
    BrowserAdapterServer::FrameObserver observer;
    RefusedConnections refusals{kTag}; // the server's thread, and stop() once it has ended
};

ServerState& state() {
    static ServerState* s = new ServerState();
    return *s;
}

std::string errorText(int error) {
    return std::string(std::strerror(error)) + " (" + std::to_string(error) + ")";
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// The socket is not served in a folder that another user made or may change, nor through a
// link.
bool preparePrivateFolder(const std::string& folder) {
    if (const std::string why = bridge::preparePrivateFolder(folder); !why.empty()) {
        Logger::error(kTag + why + "; the socket is not served");
        return false;
    }
    return true;
}

// A socket file left by an earlier run is removed; one that a live server answers on stays.
bool clearStaleSocket(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return true;
    }
    if (!S_ISSOCK(info.st_mode)) {
        Logger::error(kTag + path + " exists and is not a socket; the socket is not served");
        return false;
    }
    const bridge::ConnectAttempt probe = bridge::connectToSocket(path);
    if (probe.fd >= 0) {
        ::close(probe.fd);
        Logger::warn(kTag + "another server listens at " + path + "; this one does not serve");
        return false;
    }
    ::unlink(path.c_str());
    return true;
}

// Changes of connected state found under the lock, reported after it is released (a callback
// may ask the server for anything).
using Changes = std::vector<std::pair<std::string, bool>>;

void announceLocked(ServerState& s, Connection& connection, const std::string& browser,
                    Changes& changes) {
    if (connection.browser == browser) {
        return;
    }
    if (!connection.browser.empty() && --s.browserConnections[connection.browser] == 0) {
        s.browserConnections.erase(connection.browser);
        changes.emplace_back(connection.browser, false);
    }
    connection.browser = browser;
    if (!browser.empty() && ++s.browserConnections[browser] == 1) {
        changes.emplace_back(browser, true);
    }
}

void report(const Changes& changes) {
    for (const auto& [browser, connected] : changes) {
        Logger::info(kTag + browser + (connected ? " connected" : " disconnected"));
        BrowserDetector::notifyConnectionChanged(browser, connected);
    }
}

void closeConnection(ServerState& s, int fd, const std::string& why) {
    Changes changes;
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.connections.find(fd);
        if (it == s.connections.end()) {
            return;
        }
        connection = it->second;
        s.connections.erase(it);
        announceLocked(s, *connection, std::string(), changes);
    }
    // A push in progress fails at once; the descriptor closes when the push lets go of it.
    ::shutdown(connection->fd, SHUT_RDWR);
    if (!why.empty()) {
        Logger::warn(kTag + why);
    }
    report(changes);
}

void handleFrame(ServerState& s, const std::shared_ptr<Connection>& connection,
                 const std::string& body) {
    Changes changes;
    std::string browser;
    BrowserAdapterServer::FrameObserver observer;
    // Only a small frame can be a handshake; the rest pass unparsed.
    const auto message = body.size() <= kMaxHandshakeBytes
                             ? nlohmann::json::parse(body, nullptr, false)
                             : nlohmann::json();
    {
        std::lock_guard lock(s.mutex);
        if (message.is_object() && message.value("message", nlohmann::json()) == "connect") {
            const auto name = message.find("browser");
            if (name != message.end() && name->is_string() && !name->get<std::string>().empty()) {
                announceLocked(s, *connection, lowerCase(name->get<std::string>()), changes);
            }
        }
        browser = connection->browser;
        observer = s.observer;
    }
    Logger::info(
        kTag + "received " + std::to_string(body.size()) + " bytes from " +
        (browser.empty() ? std::string("an adapter that has not announced itself") : browser));
    report(changes);
    if (observer) {
        observer(browser, body);
    }
}

void acceptPeers(ServerState& s) {
    // A peer that connects in a loop does not hold the server in here either.
    for (int accepted = 0; accepted < BrowserAdapterServer::kMaxConnections; ++accepted) {
        const int fd = ::accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                Logger::warn(kTag + "accept failed: " + errorText(errno));
            }
            return;
        }
        const auto user = bridge::peerUser(fd);
        if (!user || *user != ::geteuid()) {
            s.refusals.refused("refused a peer of user " +
                               (user ? std::to_string(*user) : std::string("unknown")));
            ::close(fd);
            continue;
        }
        bool full = false;
        {
            std::lock_guard lock(s.mutex);
            full = static_cast<int>(s.connections.size()) >= BrowserAdapterServer::kMaxConnections;
        }
        if (full) {
            s.refusals.refused(
                "refused a connection: " + std::to_string(BrowserAdapterServer::kMaxConnections) +
                " connections are open already");
            ::close(fd);
            continue;
        }
        s.refusals.runEnded();
        // Reads never block the server; pushes from other threads wait for room instead, but
        // not for ever on an adapter that stopped reading.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const timeval sendTimeout{kSendTimeoutSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        std::lock_guard lock(s.mutex);
        s.connections.emplace(fd, std::make_shared<Connection>(fd));
    }
}

void readPeer(ServerState& s, const std::shared_ptr<Connection>& connection) {
    char buffer[kReadChunk];
    for (std::size_t taken = 0; taken < kReadBudgetPerTurn;) {
        const ssize_t got =
            ::recv(connection->fd, buffer, std::min(sizeof buffer, kReadBudgetPerTurn - taken),
                   MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            }
            closeConnection(s, connection->fd, "read failed: " + errorText(errno));
            return;
        }
        if (got == 0) {
            closeConnection(s, connection->fd, std::string());
            return;
        }
        taken += static_cast<std::size_t>(got);
        std::vector<std::string> frames;
        const bool intact =
            connection->assembler.feed(buffer, static_cast<std::size_t>(got), frames);
        for (const auto& body : frames) {
            handleFrame(s, connection, body);
        }
        if (!intact) {
            closeConnection(s, connection->fd,
                            "closed a connection that announced a frame of " +
                                std::to_string(connection->assembler.badLength()) + " bytes");
            return;
        }
    }
}

void serve() {
    ServerState& s = state();
    for (;;) {
        std::vector<std::shared_ptr<Connection>> connections;
        std::vector<pollfd> entries{{s.wakeFd, POLLIN, 0}, {s.listenFd, POLLIN, 0}};
        {
            std::lock_guard lock(s.mutex);
            for (const auto& [fd, connection] : s.connections) {
                connections.push_back(connection);
                entries.push_back({fd, POLLIN, 0});
            }
        }
        if (::poll(entries.data(), entries.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            Logger::error(kTag + "poll failed: " + errorText(errno));
            return;
        }
        if (entries[0].revents != 0) {
            return;
        }
        for (std::size_t i = 0; i < connections.size(); ++i) {
            const short events = entries[i + 2].revents;
            if ((events & POLLIN) != 0) {
                readPeer(s, connections[i]);
            } else if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                closeConnection(s, connections[i]->fd, std::string());
            }
        }
        if ((entries[1].revents & POLLIN) != 0) {
            acceptPeers(s);
        }
    }
}

} // namespace

bool BrowserAdapterServer::start() {
    ServerState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.running) {
        return true;
    }
    const std::string folder = bridge::socketFolder(bridge::kReleaseContainer);
    const std::string runtime = folder.substr(0, folder.rfind('/'));
    const std::string path = folder + "/" + bridge::kSocketFileName;
    if (!bridge::fitsSocketAddress(path)) {
        Logger::error(kTag + path + " is too long for a socket address; the socket is not served");
        return false;
    }
    if (runtime == bridge::fallbackRuntimeFolder()) {
        Logger::warn(kTag + "no runtime folder (XDG_RUNTIME_DIR); serving in " + runtime);
        if (!preparePrivateFolder(runtime)) {
            return false;
        }
    }
    if (!preparePrivateFolder(folder) || !clearStaleSocket(path)) {
        return false;
    }
    const bridge::Listener listener = bridge::listenAt(path);
    if (listener.fd < 0) {
        Logger::error(
            kTag + (listener.socketMade ? "cannot listen at " + path : "cannot create a socket") +
            ": " + errorText(listener.error));
        return false;
    }
    const int listenFd = listener.fd;
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (wakeFd < 0) {
        Logger::error(kTag + "cannot create its wake-up event: " + errorText(errno));
        ::close(listenFd);
        ::unlink(path.c_str());
        return false;
    }
    s.listenFd = listenFd;
    s.wakeFd = wakeFd;
    s.path = path;
    s.socketInode = listener.inode;
    s.running = true;
    s.thread = std::thread([] {
        pthread_setname_np(pthread_self(), "qvnAdapterSrv");
        serve();
    });
    Logger::info(kTag + "listening at " + path);
    return true;
}

void BrowserAdapterServer::stop() {
    ServerState& s = state();
    std::thread thread;
    {
        std::lock_guard lock(s.mutex);
        if (!s.running) {
            return;
        }
        const std::uint64_t one = 1;
        while (::write(s.wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread = std::move(s.thread);
    }
    thread.join();
    s.refusals.runEnded();
    std::vector<int> open;
    {
        std::lock_guard lock(s.mutex);
        for (const auto& entry : s.connections) {
            open.push_back(entry.first);
        }
    }
    for (const int fd : open) {
        closeConnection(s, fd, std::string());
    }
    std::lock_guard lock(s.mutex);
    bridge::removeSocketFile(s.path, s.socketInode);
    ::close(s.listenFd);
    ::close(s.wakeFd);
    s.listenFd = -1;
    s.wakeFd = -1;
    s.running = false;
    s.path.clear();
    Logger::info(kTag + "stopped");
}

bool BrowserAdapterServer::isRunning() {
    std::lock_guard lock(state().mutex);
    return state().running;
}

std::string BrowserAdapterServer::socketPath() {
    std::lock_guard lock(state().mutex);
    return state().path;
}

std::vector<std::string> BrowserAdapterServer::connectedBrowsers() {
    std::lock_guard lock(state().mutex);
    std::vector<std::string> keys;
    for (const auto& entry : state().browserConnections) {
        keys.push_back(entry.first);
    }
    return keys;
}

bool BrowserAdapterServer::isBrowserConnected(const std::string& key) {
    std::lock_guard lock(state().mutex);
    return state().browserConnections.count(key) > 0;
}

int BrowserAdapterServer::connectionCount() {
    std::lock_guard lock(state().mutex);
    return static_cast<int>(state().connections.size());
}

int BrowserAdapterServer::pushFrame(const std::string& browserKey, const std::string& body) {
    std::vector<std::shared_ptr<Connection>> targets;
    {
        std::lock_guard lock(state().mutex);
        for (const auto& entry : state().connections) {
            if (!browserKey.empty() && entry.second->browser == browserKey) {
                targets.push_back(entry.second);
            }
        }
    }
    int written = 0;
    for (const auto& connection : targets) {
        std::lock_guard writing(connection->writeLock);
        if (bridge::writeFrame(connection->fd, body)) {
            ++written;
        } else if (bridge::isValidLength(body.size())) {
            // A frame cut off midway leaves the stream unreadable: end the connection (the
            // server's thread sees it close and reports the browser gone).
            Logger::warn(kTag + "could not write a frame to " + connection->browser + ": " +
                         errorText(errno) + "; closing that connection");
            ::shutdown(connection->fd, SHUT_RDWR);
        }
    }
    return written;
}

void BrowserAdapterServer::setFrameObserver(FrameObserver observer) {
    std::lock_guard lock(state().mutex);
    state().observer = std::move(observer);
}

} // namespace qvncore
