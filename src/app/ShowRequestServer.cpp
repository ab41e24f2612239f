#include "app/ShowRequestServer.h"

#include "BrowserBridge/SocketConnection.h"
#include "platform/Dispatch.h"
#include "qvncore/Logger.h"

#include <QPointer>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A launch writes "show" and a line end; anything longer is not a launch.
constexpr std::size_t kMaxRequestBytes = 64;
// At most this many connections are taken in one turn of the event loop: a peer that connects
// in a loop does not hold the main thread.
constexpr int kAcceptsPerTurn = 64;
// How long accepting pauses when the process has no descriptor (or memory) left for another
// connection; the waiting ones stay queued meanwhile.
constexpr double kPauseAfterAcceptFailure = 0.5;

std::string errorText(int error) {
    return std::string(std::strerror(error)) + " (" + std::to_string(error) + ")";
}

} // namespace

ShowRequestServer::ShowRequestServer(std::function<void()> onShow)
    : onShow_(std::move(onShow)) {}

ShowRequestServer::~ShowRequestServer() {
    while (!peers_.empty()) {
        closePeer(peers_.begin()->first);
    }
    if (resume_) {
        resume_->cancel();
    }
    listenNotifier_.reset();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        bridge::removeSocketFile(path_, socketInode_);
    }
}

std::string ShowRequestServer::listen(const std::string& path) {
    const bridge::Listener listener = bridge::listenAt(path);
    if (listener.fd < 0) {
        return (listener.socketMade ? "" : "cannot create a socket: ") + errorText(listener.error);
    }
    socketInode_ = listener.inode;
    path_ = path;
    listenFd_ = listener.fd;
    listenNotifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    connect(listenNotifier_.get(), &QSocketNotifier::activated, this,
            &ShowRequestServer::acceptPending);
    return {};
}

void ShowRequestServer::acceptPending() {
    for (int accepted = 0; accepted < kAcceptsPerTurn; ++accepted) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                pauseAccepting(errno);
            }
            return;
        }
        if (connectionCount() >= kMaxConnections) {
            refusals_.refused("refused a connection: " + std::to_string(kMaxConnections) +
                              " connections are open already");
            ::close(fd);
            continue;
        }
        refusals_.runEnded();
        Peer& peer = peers_[fd];
        peer.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(peer.notifier.get(), &QSocketNotifier::activated, this,
                [this, fd] { readPeer(fd); });
        const QPointer<ShowRequestServer> self(this);
        peer.idle = platform::dispatch::makeWorkItem([self, fd] {
            if (self) {
                self->closePeer(fd);
            }
        });
        platform::dispatch::MainQueue::asyncAfter(kIdleSeconds, peer.idle);
    }
}

void ShowRequestServer::pauseAccepting(int error) {
    // The connection stays queued, so the notifier would fire again at once: a busy loop.
    qvncore::Logger::warn("Quorvane: the show socket could not take a connection: " +
                          errorText(error) + "; trying again shortly");
    listenNotifier_->setEnabled(false);
    const QPointer<ShowRequestServer> self(this);
    resume_ = platform::dispatch::makeWorkItem([self] {
        if (self && self->listenNotifier_) {
            self->listenNotifier_->setEnabled(true);
        }
    });
    platform::dispatch::MainQueue::asyncAfter(kPauseAfterAcceptFailure, resume_);
}

void ShowRequestServer::readPeer(int fd) {
    auto it = peers_.find(fd);
    if (it == peers_.end()) {
        return;
    }
    std::string& received = it->second.received;
    char buffer[kMaxRequestBytes];
    const ssize_t got = ::recv(fd, buffer, kMaxRequestBytes - received.size(), MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;
    }
    if (got > 0) {
        received.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string request = "show";
    const bool asked = received.rfind(request, 0) == 0;
    const bool mayStillAsk = got > 0 && request.rfind(received, 0) == 0;
    if (!asked && mayStillAsk) {
        return;
    }
    closePeer(fd);
    if (asked && onShow_) {
        onShow_();
    }
}

void ShowRequestServer::closePeer(int fd) {
    auto it = peers_.find(fd);
    if (it == peers_.end()) {
        return;
    }
    Peer& peer = it->second;
    peer.idle->cancel();
    // Possibly inside this notifier's own signal: it goes once the signal has returned.
    peer.notifier->setEnabled(false);
    peer.notifier.release()->deleteLater();
    peers_.erase(it);
    ::close(fd);
}
