#pragma once

// Opening the browser-adapter socket from a client, and telling who is at the other end; and
// the listening end of a local socket, for the adapter socket and the program's "show" socket.

#include <sys/types.h>

#include <optional>
#include <string>

namespace bridge {

struct ConnectAttempt {
    int fd = -1;                // the connected socket, or -1
    int error = 0;              // errno of the failed step
    bool attempted = false;     // false: no socket could be made or the path does not fit
    bool foreignFolder = false; // not tried: its folder may be another user's (error EPERM)
};

// Connects to the socket at `path` and accepts it only when the listening process runs as this
// process's own user: a socket file that another user placed there could read every frame. A
// path whose folder is not this user's alone (socketFolderTrust) is not connected to at all, so
// such a listener never learns of the attempt; a foreign peer in a trusted folder fails with
// EPERM too. A path longer than kMaxSocketPathBytes is not tried.
ConnectAttempt connectToSocket(const std::string& path);

// The user of the process at the other end of a connected local socket.
std::optional<uid_t> peerUser(int fd);

struct Listener {
    int fd = -1;             // the listening socket (non-blocking, closed on exec), or -1
    ino_t inode = 0;         // the socket file it made
    int error = 0;           // errno of the failed step
    bool socketMade = false; // false: the failed step was making the socket itself
};

// Listens at `path`, which must not exist, through a socket file of mode 0600.
Listener listenAt(const std::string& path);
// Removes the socket file at `path` only while it is still the one a listener made (`inode`).
void removeSocketFile(const std::string& path, ino_t inode);

} // namespace bridge
