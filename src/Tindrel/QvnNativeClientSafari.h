#pragma once

// The Safari bridge's side of the browser-adapter socket. Each request of the Safari adapter
// borrows this client: it keeps at most one connection open between requests, reads the core's
// frames on a thread of its own into an inbox, and hands the inbox over with the next reply. It
// also remembers how its last connect went, so the adapter can show why it is not connected.
//
// Every connection has its own socket object: the reader owns a reference and closes the
// descriptor when it ends, disconnect() only shuts it down, so no thread ever reads or writes a
// descriptor number that a later connection has reused. One lock serialises connects, another
// serialises whole frames; the state lock is never held during socket I/O.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tindrel {

using Json = nlohmann::json;

class QvnNativeClientSafari {
public:
    // The process's one instance, built as the release build's extension.
    static QvnNativeClientSafari& shared();

    // `bundleIdentifier` is the extension's own (empty: none); its container is tried first.
    explicit QvnNativeClientSafari(std::string bundleIdentifier);
    ~QvnNativeClientSafari();
    QvnNativeClientSafari(const QvnNativeClientSafari&) = delete;
    QvnNativeClientSafari& operator=(const QvnNativeClientSafari&) = delete;

    bool isConnected();
    bool connect();
    void disconnect();
    // Writes one frame holding the object; reconnects and retries once.
    bool send(const Json& json);
    std::vector<Json> dequeueMessages();
    Json connectDiagnostics();

    // Raised at every successful connect and every disconnect.
    std::uint64_t connectionEpoch();
    std::vector<std::string> ipcSocketCandidates() const;

    // The inbox keeps at most this many messages and bytes of their bodies; the oldest go first.
    static constexpr std::size_t kInboxMaxMessages = 1024;
    static constexpr std::size_t kInboxMaxBytes = 16 * 1024 * 1024;

    // Where the log lines go: standard error by default, which the process that runs the bridge
    // keeps in its own log. Tests read them from here.
    using LogFunction = std::function<void(const std::string&)>;
    static void setLogFunction(LogFunction function);
    static void log(const std::string& line);

private:
    struct Socket;
    struct InboxEntry {
        Json message;
        std::size_t bytes;
    };

    std::shared_ptr<Socket> currentSocket();
    void startReaderThread(std::uint64_t expectedEpoch, std::shared_ptr<Socket> socket);
    void readerLoop(std::uint64_t expectedEpoch, std::shared_ptr<Socket> socket);
    // Waits for every reader to end; never called on a reader's own thread.
    void joinReaders();
    // Ends the connection only while it is still the one of `epoch`.
    bool disconnectIfCurrent(std::uint64_t epoch);
    void appendToInbox(std::uint64_t epoch, Json message, std::size_t bytes);
    bool writeFramedMessage(const std::shared_ptr<Socket>& socket, const std::string& payload);

    const std::string bundleIdentifier_;
    std::mutex lock_; // fd_, connectionEpoch_, incomingMessages_, lastConnectDiagnostics_
    std::mutex connectLock_;
    std::mutex writeLock_;
    std::shared_ptr<Socket> fd_;
    std::vector<InboxEntry> incomingMessages_;
    std::size_t inboxBytes_ = 0;
    Json lastConnectDiagnostics_ = Json::object();
    std::uint64_t connectionEpoch_ = 0;
    std::mutex readersLock_;
    std::vector<std::thread> readerThreads_;
};

} // namespace tindrel
