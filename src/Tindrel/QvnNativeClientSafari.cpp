#include "Tindrel/QvnNativeClientSafari.h"

#include "BrowserBridge/Frame.h"
#include "BrowserBridge/SocketConnection.h"
#include "BrowserBridge/SocketLocation.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tindrel {

namespace {

const char* const kPrefix = "QvnNativeClientSafari: ";

std::mutex& logLock() {
    static std::mutex lock;
    return lock;
}

QvnNativeClientSafari::LogFunction& logFunction() {
    static QvnNativeClientSafari::LogFunction function;
    return function;
}

void addUnique(std::vector<std::string>& list, const std::string& value) {
    if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(value);
    }
}

// A path as JSON text. Paths are bytes, JSON text is UTF-8: a home folder whose name is not
// valid UTF-8 would make every later serialisation of the diagnostics throw, so such bytes
// become U+FFFD here (the log lines keep the bytes as they are).
Json pathText(const std::string& path) {
    const std::string quoted = Json(path).dump(-1, ' ', false, Json::error_handler_t::replace);
    return Json::parse(quoted);
}

Json pathTexts(const std::vector<std::string>& paths) {
    Json texts = Json::array();
    for (const auto& path : paths) {
        texts.push_back(pathText(path));
    }
    return texts;
}

} // namespace

struct QvnNativeClientSafari::Socket {
    explicit Socket(int descriptor)
        : fd(descriptor) {}
    ~Socket() { ::close(fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    const int fd;
};

QvnNativeClientSafari& QvnNativeClientSafari::shared() {
    static QvnNativeClientSafari instance(bridge::kReleaseContainer);
    return instance;
}

QvnNativeClientSafari::QvnNativeClientSafari(std::string bundleIdentifier)
    : bundleIdentifier_(std::move(bundleIdentifier)) {}

QvnNativeClientSafari::~QvnNativeClientSafari() {
    // Shutting the connection down wakes its reader; every reader ends before the client goes.
    disconnect();
}

void QvnNativeClientSafari::setLogFunction(LogFunction function) {
    std::lock_guard lock(logLock());
    logFunction() = std::move(function);
}

void QvnNativeClientSafari::log(const std::string& line) {
    std::lock_guard lock(logLock());
    if (logFunction()) {
        logFunction()(kPrefix + line);
    } else {
        std::fprintf(stderr, "%s%s\n", kPrefix, line.c_str());
    }
}

std::vector<std::string> QvnNativeClientSafari::ipcSocketCandidates() const {
    std::vector<std::string> homes;
    if (const char* home = std::getenv("HOME")) {
        addUnique(homes, home);
    }
    addUnique(homes, bridge::passwordDatabaseHome());
    std::vector<std::string> containers;
    addUnique(containers, bundleIdentifier_);
    addUnique(containers, bridge::kDebugContainer);
    addUnique(containers, bridge::kReleaseContainer);
    return bridge::socketCandidates(containers, homes);
}

bool QvnNativeClientSafari::isConnected() {
    std::lock_guard lock(lock_);
    return fd_ != nullptr;
}

std::uint64_t QvnNativeClientSafari::connectionEpoch() {
    std::lock_guard lock(lock_);
    return connectionEpoch_;
}

std::shared_ptr<QvnNativeClientSafari::Socket> QvnNativeClientSafari::currentSocket() {
    std::lock_guard lock(lock_);
    return fd_;
}

bool QvnNativeClientSafari::connect() {
    // Two requests that connect at once would otherwise each open a connection.
    std::lock_guard connecting(connectLock_);
    if (isConnected()) {
        return true;
    }
    const std::vector<std::string> candidates = ipcSocketCandidates();
    Json failures = Json::array();
    for (const auto& path : candidates) {
        const bridge::ConnectAttempt attempt = bridge::connectToSocket(path);
        if (attempt.fd >= 0) {
            auto socket = std::make_shared<Socket>(attempt.fd);
            std::uint64_t epoch;
            {
                std::lock_guard lock(lock_);
                fd_ = socket;
                epoch = ++connectionEpoch_;
                incomingMessages_.clear();
                inboxBytes_ = 0;
                lastConnectDiagnostics_ = Json{{"connectedPath", pathText(path)}};
            }
            log("Connected to IPC socket: " + path);
            startReaderThread(epoch, std::move(socket));
            return true;
        }
        if (!attempt.attempted) {
            continue;
        }
        const std::string text = attempt.foreignFolder
                                     ? "its folder is not this user's alone; not tried"
                                     : std::strerror(attempt.error);
        log("Connect failed for " + path + " (" + std::to_string(attempt.error) + "): " + text);
        failures.push_back(
            Json{{"path", pathText(path)}, {"errno", attempt.error}, {"error", text}});
    }
    {
        std::lock_guard lock(lock_);
        lastConnectDiagnostics_ =
            Json{{"attemptedPaths", pathTexts(candidates)}, {"failures", failures}};
    }
    log("Failed to connect to any IPC socket candidate");
    return false;
}

void QvnNativeClientSafari::disconnect() {
    std::shared_ptr<Socket> socket;
    {
        std::lock_guard lock(lock_);
        socket = std::move(fd_);
        fd_.reset();
        ++connectionEpoch_;
    }
    if (socket) {
        // Wakes the reader; the descriptor closes when the last user lets go of it.
        ::shutdown(socket->fd, SHUT_RDWR);
    }
    joinReaders();
}

void QvnNativeClientSafari::joinReaders() {
    // Every reader's connection has been shut down by now (disconnect() and a reader that found
    // its stream ended both do that first), so each ends at once. Joined here, a reconnecting
    // client holds one reader's stack at a time, not one for every connection it ever had.
    std::lock_guard readers(readersLock_);
    for (auto& thread : readerThreads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    readerThreads_.clear();
}

bool QvnNativeClientSafari::disconnectIfCurrent(std::uint64_t epoch) {
    std::shared_ptr<Socket> socket;
    {
        std::lock_guard lock(lock_);
        if (connectionEpoch_ != epoch || !fd_) {
            return false;
        }
        socket = std::move(fd_);
        fd_.reset();
        ++connectionEpoch_;
    }
    ::shutdown(socket->fd, SHUT_RDWR);
    return true;
}

bool QvnNativeClientSafari::writeFramedMessage(const std::shared_ptr<Socket>& socket,
                                               const std::string& payload) {
    // One whole frame at a time: frames of two request threads never interleave.
    std::lock_guard writing(writeLock_);
    return bridge::writeFrame(socket->fd, payload);
}

bool QvnNativeClientSafari::send(const Json& json) {
    std::string payload;
    try {
        payload = json.dump();
    } catch (const Json::exception&) {
        log("Failed to serialize JSON for send");
        return false;
    }
    if (!bridge::isValidLength(payload.size())) {
        log("Payload of " + std::to_string(payload.size()) +
            " bytes is not sent: a frame holds 1 to " + std::to_string(bridge::kMaxFrameLength) +
            " bytes");
        return false;
    }
    if (!isConnected() && !connect()) {
        log("Send requested while disconnected and reconnect failed");
        return false;
    }
    std::shared_ptr<Socket> socket = currentSocket();
    if (!socket) {
        return false;
    }
    if (writeFramedMessage(socket, payload)) {
        return true;
    }
    log("Initial send failed, forcing reconnect and retry");
    disconnect();
    if (!connect()) {
        log("Reconnect after send failure did not succeed");
        return false;
    }
    socket = currentSocket();
    if (!socket) {
        return false;
    }
    if (writeFramedMessage(socket, payload)) {
        return true;
    }
    log("Send retry failed after reconnect");
    disconnect();
    return false;
}

std::vector<Json> QvnNativeClientSafari::dequeueMessages() {
    std::vector<InboxEntry> taken;
    {
        std::lock_guard lock(lock_);
        taken.swap(incomingMessages_);
        inboxBytes_ = 0;
    }
    std::vector<Json> messages;
    messages.reserve(taken.size());
    for (auto& entry : taken) {
        messages.push_back(std::move(entry.message));
    }
    return messages;
}

Json QvnNativeClientSafari::connectDiagnostics() {
    std::lock_guard lock(lock_);
    return lastConnectDiagnostics_;
}

void QvnNativeClientSafari::startReaderThread(std::uint64_t expectedEpoch,
                                              std::shared_ptr<Socket> socket) {
    // The reader of the connection before this one (one that ended when its stream did) is
    // joined before another starts.
    joinReaders();
    std::lock_guard readers(readersLock_);
    readerThreads_.emplace_back([this, expectedEpoch, socket = std::move(socket)]() mutable {
        pthread_setname_np(pthread_self(), "QvnSafariReader");
        readerLoop(expectedEpoch, std::move(socket));
    });
}

void QvnNativeClientSafari::appendToInbox(std::uint64_t epoch, Json message, std::size_t bytes) {
    std::size_t dropped = 0;
    {
        std::lock_guard lock(lock_);
        if (connectionEpoch_ != epoch) {
            return;
        }
        incomingMessages_.push_back({std::move(message), bytes});
        inboxBytes_ += bytes;
        std::size_t drop = 0;
        while (incomingMessages_.size() - drop > kInboxMaxMessages ||
               (inboxBytes_ > kInboxMaxBytes && incomingMessages_.size() - drop > 1)) {
            inboxBytes_ -= incomingMessages_[drop].bytes;
            ++drop;
        }
        incomingMessages_.erase(incomingMessages_.begin(),
                                incomingMessages_.begin() + static_cast<std::ptrdiff_t>(drop));
        dropped = drop;
    }
    if (dropped > 0) {
        log("Inbox full, dropped the oldest " + std::to_string(dropped) + " message(s)");
    }
}

void QvnNativeClientSafari::readerLoop(std::uint64_t expectedEpoch,
                                       std::shared_ptr<Socket> socket) {
    for (;;) {
        {
            std::lock_guard lock(lock_);
            if (!fd_ || connectionEpoch_ != expectedEpoch) {
                break;
            }
        }
        bridge::FrameRead frame = bridge::readFrame(socket->fd);
        if (frame.status == bridge::FrameRead::Status::badLength) {
            log("Invalid IPC message length: " + std::to_string(frame.length));
            break;
        }
        if (frame.status != bridge::FrameRead::Status::frame) {
            break;
        }
        Json message = Json::parse(frame.body, nullptr, false);
        if (message.is_discarded() || !message.is_object()) {
            log("Failed to parse IPC message as JSON");
            continue;
        }
        appendToInbox(expectedEpoch, std::move(message), frame.body.size());
    }
    if (disconnectIfCurrent(expectedEpoch)) {
        log("Reader loop exited, disconnecting");
    } else {
        log("Reader loop exited (stale epoch)");
    }
}

} // namespace tindrel
