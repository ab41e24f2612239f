#pragma once

// The running program's end of the "show" socket: a later launch connects, writes "show" and
// goes. It is served on the main thread with the socket calls themselves, not with
// QLocalServer, which closes its server and removes the socket file at the first accept that
// fails (a flood of connections that used up the process's descriptors did that, and every
// later launch then believed it had been heard). Like the browser-adapter socket, it keeps at
// most kMaxConnections open (one more is closed at once, and the refusals are summarised in the
// log); a connection that has not asked within kIdleSeconds is closed too. The socket file
// stays until the server goes.

#include "platform/DispatchWorkItem.h"
#include "qvncore/RefusedConnections.h"

#include <QObject>
#include <QSocketNotifier>

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

class ShowRequestServer : public QObject {
public:
    static constexpr int kMaxConnections = 16;
    static constexpr double kIdleSeconds = 2.0;

    explicit ShowRequestServer(std::function<void()> onShow);
    ~ShowRequestServer() override;
    ShowRequestServer(const ShowRequestServer&) = delete;
    ShowRequestServer& operator=(const ShowRequestServer&) = delete;

    // Listens at `path` (mode 0600), which must not exist. Empty once it listens, else why not.
    std::string listen(const std::string& path);
    int connectionCount() const { return static_cast<int>(peers_.size()); }

private:
    struct Peer {
        std::unique_ptr<QSocketNotifier> notifier;
        std::string received;
        platform::dispatch::WorkItemPtr idle;
    };

    void acceptPending();
    void pauseAccepting(int error);
    void readPeer(int fd);
    void closePeer(int fd);

    std::function<void()> onShow_;
    std::string path_;
    ino_t socketInode_ = 0;
    int listenFd_ = -1;
    std::unique_ptr<QSocketNotifier> listenNotifier_;
    platform::dispatch::WorkItemPtr resume_;
    std::map<int, Peer> peers_;
    qvncore::RefusedConnections refusals_{"Quorvane: the show socket "};
};
