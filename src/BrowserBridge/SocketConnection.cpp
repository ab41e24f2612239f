/*
 * Makes both ends of a local stream socket and reports failures as errno values in the returned
 * structs rather than by throwing. A client passes the path checks, connects, and then has its
 * peer's user compared with its own before it gets the descriptor. A listener's descriptor comes
 * with the inode of its socket file, which is to be given back to removeSocketFile at the end.
 * Whoever receives a descriptor has to close it.
 */
#include "BrowserBridge/SocketConnection.h"

#include "BrowserBridge/SocketLocation.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bridge {

namespace {

// An interrupted connect goes on in the background; wait for its outcome instead of starting
// a second one.
int finishInterruptedConnect(int fd) {
    // Writability signals that the connect has ended, well or badly; SO_ERROR then tells which,
    // with 0 for success.
    pollfd entry{fd, POLLOUT, 0};
    while (::poll(&entry, 1, -1) < 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        return errno;
    }
    return error;
}

} // namespace

std::optional<uid_t> peerUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

Listener listenAt(const std::string& path) {
    Listener listener;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        listener.error = errno;
        return listener;
    }
    listener.socketMade = true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The mode is narrowed between bind, which creates the file, and listen, before which connects
    // are refused, so no client gets in under the wider mode.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        // Saved before close, which may change errno.
        listener.error = errno;
        ::close(fd);
        return listener;
    }
    struct stat info {};
    listener.inode = ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    listener.fd = fd;
    return listener;
}

void removeSocketFile(const std::string& path, ino_t inode) {
    struct stat info {};
    // If another listener's file now stands at the path, its differing inode keeps it from being
    // unlinked.
    if (::lstat(path.c_str(), &info) == 0 && info.st_ino == inode) {
        ::unlink(path.c_str());
    }
}

ConnectAttempt connectToSocket(const std::string& path) {
    ConnectAttempt attempt;
    // Must come before the copy into sun_path, whose size is fixed.
    if (!fitsSocketAddress(path)) {
        attempt.error = ENAMETOOLONG;
        return attempt;
    }
    if (socketFolderTrust(path) == SocketFolderTrust::foreign) {
        attempt.attempted = true;
        attempt.foreignFolder = true;
        attempt.error = EPERM;
        return attempt;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        attempt.error = errno;
        return attempt;
    }
    attempt.attempted = true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno == EINTR ? finishInterruptedConnect(fd) : errno;
    }
    if (error == 0) {
        // Checked on the connected socket, so it concerns the actual peer rather than the file's
        // owner. An unknown user counts as foreign.
        const auto user = peerUser(fd);
        if (!user || *user != ::geteuid()) {
            error = EPERM;
        }
    }
    if (error != 0) {
        ::close(fd);
        attempt.error = error;
        return attempt;
    }
    attempt.fd = fd;
    return attempt;
}

} // namespace bridge
