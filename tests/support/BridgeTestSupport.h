#pragma once

// Fixtures of the browser-adapter bridge tests: a temporary home folder, and a small stand-in
// for the core's server (a real listening socket at a chosen path) that records the frames it
// receives and pushes frames on request. Waits are bounded waits for a real event.

#include "BrowserBridge/Frame.h"
#include "BrowserBridge/SocketLocation.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bridgetest {

// Checks `condition` until it holds or `seconds` have passed: for state that another thread
// changes and that no event announces.
template <typename Condition> bool waitUntil(Condition condition, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// A fresh folder as HOME for the test's lifetime, with the runtime folder (XDG_RUNTIME_DIR,
// mode 0700) inside it.
class TempHome {
public:
    TempHome() {
        char pattern[] = "/tmp/qvn-bridge-XXXXXX";
        path_ = ::mkdtemp(pattern);
        runtime_ = path_ + "/run";
        ::mkdir(runtime_.c_str(), 0700);
        saved_ = {save("HOME"), save("XDG_RUNTIME_DIR")};
        ::setenv("HOME", path_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    ~TempHome() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    const std::string& runtime() const { return runtime_; }
    // Where the core serves for that container.
    std::string socketPath(const char* container = bridge::kReleaseContainer) const {
        return runtime_ + "/" + container + "/" + bridge::kSocketFileName;
    }
    // The place of earlier versions under this home.
    std::string legacySocketPath(const char* container = bridge::kReleaseContainer) const {
        return bridge::legacySocketPath(path_, container);
    }

private:
    static std::pair<std::string, std::optional<std::string>> save(const char* name) {
        const char* value = std::getenv(name);
        return {name, value != nullptr ? std::optional<std::string>(value) : std::nullopt};
    }

    std::string path_;
    std::string runtime_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Makes each missing folder of `folder` with mode 0700, as the core makes the folders it serves
// in: a client connects only through folders that are the user's alone.
inline void makePrivateFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            ::chmod(partial.c_str(), 0700);
        }
    }
}

inline int listenAt(const std::string& path) {
    makePrivateFolders(std::filesystem::path(path).parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A stand-in for the core: accepts connections at `path` and reads their frames on a thread.
class FakeCore {
public:
    explicit FakeCore(std::string path)
        : path_(std::move(path)) {
        start();
    }
    ~FakeCore() { stop(); }

    void start() {
        listenFd_ = listenAt(path_);
        EXPECT_GE(listenFd_, 0) << path_;
        ::pipe2(wake_, O_CLOEXEC);
        thread_ = std::thread([this] { serve(); });
    }
    // Closes every connection and the listening socket, and removes the file.
    void stop() {
        if (!thread_.joinable()) {
            return;
        }
        char byte = 1;
        (void)!::write(wake_[1], &byte, 1);
        thread_.join();
        std::lock_guard lock(mutex_);
        for (int fd : clients_) {
            ::close(fd);
        }
        clients_.clear();
        ::close(listenFd_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        ::unlink(path_.c_str());
    }

    // Waits (at most `seconds`) until `count` frames arrived in all.
    bool waitForFrames(std::size_t count, double seconds = 10) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return frames_.size() >= count; });
    }
    bool waitForClients(std::size_t count, double seconds = 10) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return accepted_ >= count; });
    }
    // Waits until every connection has been closed by its peer.
    bool waitForNoClients(double seconds = 10) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return clients_.empty(); });
    }
    std::vector<std::string> frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::size_t accepted() {
        std::lock_guard lock(mutex_);
        return accepted_;
    }
    // Writes raw bytes to the newest connection.
    bool pushRaw(const std::string& bytes) {
        const int fd = newestClient();
        return fd >= 0 && bridge::writeAll(fd, bytes.data(), bytes.size());
    }
    bool push(const std::string& body) {
        const int fd = newestClient();
        return fd >= 0 && bridge::writeFrame(fd, body);
    }
    // Closes the server's end of every connection (the listening socket stays).
    void dropClients() {
        std::lock_guard lock(mutex_);
        for (int fd : clients_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }

private:
    int newestClient() {
        std::lock_guard lock(mutex_);
        return clients_.empty() ? -1 : clients_.back();
    }

    void serve() {
        std::vector<bridge::FrameAssembler> assemblers;
        for (;;) {
            std::vector<pollfd> entries{{wake_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
            std::vector<int> clients;
            {
                std::lock_guard lock(mutex_);
                clients = clients_;
            }
            for (int fd : clients) {
                entries.push_back({fd, POLLIN, 0});
            }
            if (::poll(entries.data(), entries.size(), -1) < 0) {
                continue;
            }
            if (entries[0].revents != 0) {
                return;
            }
            if (entries[1].revents != 0) {
                const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
                std::lock_guard lock(mutex_);
                clients_.push_back(fd);
                assemblers_.emplace(fd, bridge::FrameAssembler());
                ++accepted_;
                changed_.notify_all();
            }
            for (std::size_t i = 2; i < entries.size(); ++i) {
                if (entries[i].revents == 0) {
                    continue;
                }
                char buffer[65536];
                const ssize_t got = ::read(entries[i].fd, buffer, sizeof buffer);
                std::lock_guard lock(mutex_);
                std::vector<std::string> frames;
                if (got <= 0 || !assemblers_[entries[i].fd].feed(buffer, got, frames)) {
                    std::erase(clients_, entries[i].fd);
                    assemblers_.erase(entries[i].fd);
                    ::close(entries[i].fd);
                }
                for (auto& frame : frames) {
                    frames_.push_back(std::move(frame));
                }
                changed_.notify_all();
            }
        }
    }

    std::string path_;
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> clients_;
    std::map<int, bridge::FrameAssembler> assemblers_;
    std::vector<std::string> frames_;
    std::size_t accepted_ = 0;
};

// The open descriptors of this process.
inline std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

inline std::string header(std::uint32_t length) {
    std::string bytes(4, '\0');
    bridge::encodeHeader(length, reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

inline std::string frame(const std::string& body) {
    return header(static_cast<std::uint32_t>(body.size())) + body;
}

} // namespace bridgetest
