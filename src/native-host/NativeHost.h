#pragma once

// The native-messaging host: a browser of the Chromium family or Firefox starts it for its
// adapter; it connects once to the core's browser-adapter socket and relays frames unchanged
// between its standard input and output and the socket until either side ends. It looks into no
// frame; it writes to standard error only when it cannot set itself up.

#include <atomic>
#include <string>
#include <vector>

namespace nativehost {

// The debug build's container, then the release build's, in each runtime folder, then in the
// home folder's earlier place (none there without a home).
std::vector<std::string> socketCandidates(const std::string& home);

// The first candidate that accepts (and is served by this user); -1 when none does. A candidate
// too long for a socket address is skipped, never cut short onto another socket.
int connectToCore(const std::vector<std::string>& candidates);

// Shared by both relays and the main thread: whichever relay ends first stops the others.
class RelayControl {
public:
    RelayControl();
    ~RelayControl();
    RelayControl(const RelayControl&) = delete;
    RelayControl& operator=(const RelayControl&) = delete;

    bool running() const { return running_.load(std::memory_order_acquire); }
    void stop();
    // Readable once stop() was called; relays poll it beside their input.
    int stopFd() const { return stopFd_; }
    // False when the stop event could not be made; error() tells why (an errno).
    bool valid() const { return stopFd_ >= 0; }
    int error() const { return error_; }
    // Blocks until stop() was called.
    void waitForStop() const;

private:
    std::atomic<bool> running_{true};
    int stopFd_ = -1;
    int error_ = 0;
};

// Copies frames from `input` to `output` until either ends, a length breaks the rule, or the
// control stops; then stops the control. A frame that arrives completely before the input
// ends is still relayed.
void relay(int input, int output, RelayControl& control);

inline constexpr int kExitRelayed = 0;
inline constexpr int kExitNoCore = 1;
// The host could not set itself up (its stop event or a relay thread); standard error says why.
inline constexpr int kExitCannotStart = 2;

// The whole host over the given descriptors: kExitNoCore when no candidate connects,
// kExitCannotStart when it cannot set itself up, kExitRelayed after relaying.
int run(int input, int output, const std::string& home);

} // namespace nativehost
