#include "native-host/NativeHost.h"

#include "BrowserBridge/Frame.h"
#include "BrowserBridge/SocketConnection.h"
#include "BrowserBridge/SocketLocation.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

namespace nativehost {

namespace {

enum class ReadOutcome { ok, stopped };

// Reads exactly `count` bytes, waiting on the input and the stop descriptor together. Data that
// is readable is read even when the peer has hung up as well, so a frame written just before
// the other side closed is not lost; a hang-up or error ends the read only when nothing is
// readable.
ReadOutcome readPolled(int fd, char* buffer, std::size_t count, const RelayControl& control) {
    while (count > 0) {
        if (!control.running()) {
            return ReadOutcome::stopped;
        }
        pollfd entries[2] = {{fd, POLLIN, 0}, {control.stopFd(), POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ReadOutcome::stopped;
        }
        if (entries[1].revents != 0) {
            return ReadOutcome::stopped;
        }
        if ((entries[0].revents & POLLIN) == 0) {
            if ((entries[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                return ReadOutcome::stopped;
            }
            continue;
        }
        const ssize_t got = ::read(fd, buffer, count);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return ReadOutcome::stopped;
        }
        if (got == 0) {
            return ReadOutcome::stopped;
        }
        buffer += got;
        count -= static_cast<std::size_t>(got);
    }
    return ReadOutcome::ok;
}

} // namespace

RelayControl::RelayControl()
    : stopFd_(::eventfd(0, EFD_CLOEXEC))
    , error_(stopFd_ < 0 ? errno : 0) {}

RelayControl::~RelayControl() {
    if (stopFd_ >= 0) {
        ::close(stopFd_);
    }
}

void RelayControl::stop() {
    running_.store(false, std::memory_order_release);
    const std::uint64_t one = 1;
    while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void RelayControl::waitForStop() const {
    // The event counter is never read back, so the descriptor stays readable once stopped.
    pollfd entry{stopFd_, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, -1);
        if (ready > 0 && (entry.revents & POLLIN) != 0) {
            return;
        }
        if (ready < 0 && errno != EINTR) {
            return;
        }
    }
}

std::vector<std::string> socketCandidates(const std::string& home) {
    return bridge::socketCandidates({bridge::kDebugContainer, bridge::kReleaseContainer}, {home});
}

int connectToCore(const std::vector<std::string>& candidates) {
    for (const auto& path : candidates) {
        const bridge::ConnectAttempt attempt = bridge::connectToSocket(path);
        if (attempt.fd >= 0) {
            return attempt.fd;
        }
    }
    return -1;
}

void relay(int input, int output, RelayControl& control) {
    std::string body;
    unsigned char header[bridge::kHeaderSize];
    while (control.running()) {
        if (readPolled(input, reinterpret_cast<char*>(header), sizeof header, control) !=
            ReadOutcome::ok) {
            break;
        }
        const std::uint32_t length = bridge::decodeHeader(header);
        if (!bridge::isValidLength(length)) {
            break;
        }
        body.resize(length);
        if (readPolled(input, body.data(), length, control) != ReadOutcome::ok) {
            break;
        }
        if (!control.running() || !bridge::writeFrame(output, body)) {
            break;
        }
    }
    body.clear();
    body.shrink_to_fit();
    control.stop();
}

namespace {

void reportStartFailure(const std::string& what) {
    std::fprintf(stderr, "qvnNativeHost: %s; exiting\n", what.c_str());
}

} // namespace

int run(int input, int output, const std::string& home) {
    const int fd = connectToCore(socketCandidates(home));
    if (fd < 0) {
        return kExitNoCore;
    }
    // Without its stop event no relay could tell the others that it ended: the host would
    // wait for ever.
    RelayControl control;
    if (!control.valid()) {
        reportStartFailure("cannot create its stop event: " +
                           std::string(std::strerror(control.error())));
        ::close(fd);
        return kExitCannotStart;
    }
    std::thread stdinToIpc;
    std::thread ipcToStdout;
    try {
        stdinToIpc = std::thread(relay, input, fd, std::ref(control));
        ipcToStdout = std::thread(relay, fd, output, std::ref(control));
    } catch (const std::system_error& error) {
        reportStartFailure("cannot start a relay thread: " + std::string(error.what()));
        control.stop();
        ::shutdown(fd, SHUT_RDWR);
        if (stdinToIpc.joinable()) {
            stdinToIpc.join();
        }
        ::close(fd);
        return kExitCannotStart;
    }
    control.waitForStop();
    ::shutdown(fd, SHUT_RDWR);
    stdinToIpc.join();
    ipcToStdout.join();
    ::close(fd);
    return kExitRelayed;
}

} // namespace nativehost
