// The native-messaging host on the road a browser's frames take: a 1 KiB frame from the
// browser's side of the host to the core's server and back (the server echoes it), and 1 MiB
// frames relayed by the host in each direction.

#include "BrowserBridge/Frame.h"
#include "BrowserBridge/SocketLocation.h"
#include "qvncore/BrowserAdapterServer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Both benchmarks drive a real host process through HostFixture, which points HOME and
// XDG_RUNTIME_DIR at a temporary folder and ties pipes to the host's standard input and output.
// The round trip runs the core's server in this process, with an observer that pushes string
// frames back; the relay puts a bare Unix socket in the server's place. The fixture is built
// first, so its environment is set before the socket opens and the host inherits it. The listening
// end is up before the host starts.
extern char** environ;

namespace {

// A temporary home and runtime folder with the host started in them, the way a browser starts
// it.
class HostFixture {
public:
    HostFixture() {
        // mkdtemp overwrites the X's in place, so this has to be a writable array rather than a
        // pointer to a literal.
        char pattern[] = "/tmp/qvn-bench-XXXXXX";
        home_ = ::mkdtemp(pattern);
        ::setenv("HOME", home_.c_str(), 1);
        const std::string runtime = home_ + "/run";
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    ~HostFixture() {
        // The host ends before its home is removed; after an explicit stopHost this call does
        // nothing.
        stopHost();
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    const std::string& home() const { return home_; }

    void startHost() {
        int in[2];
        int out[2];
        (void)!::pipe2(in, O_CLOEXEC);
        (void)!::pipe2(out, O_CLOEXEC);
        // Room for a whole 1 MiB frame, as browsers give their hosts.
        ::fcntl(in[1], F_SETPIPE_SZ, 1 << 20);
        ::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 clears close-on-exec on the copies, so the host keeps only its two standard
        // streams. If it also inherited the write end of its own input pipe, closing that end here
        // would never give it end of file.
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        char* argv[] = {const_cast<char*>(QVN_NATIVE_HOST), nullptr};
        ::posix_spawn(&pid_, QVN_NATIVE_HOST, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        output = out[0];
    }
    void stopHost() {
        // Closing the input gives the host end of file, and waitpid then blocks until it exits.
        // Resetting pid_ makes a second call harmless.
        if (pid_ > 0) {
            ::close(input);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            ::close(output);
            pid_ = -1;
        }
    }

    int input = -1;
    int output = -1;

private:
    std::string home_;
    pid_t pid_ = -1;
};

// A JSON string of exactly size bytes, quotes included: 1024 gives 1022 x's. The size must be at
// least 2, because the subtraction is unsigned.
std::string jsonOfSize(std::size_t size) {
    return "\"" + std::string(size - 2, 'x') + "\"";
}

void BM_HostRoundTrip1KiB(benchmark::State& state) {
    HostFixture fixture;
    qvncore::BrowserAdapterServer::setFrameObserver(
        [](const std::string& browser, const std::string& body) {
            // Only bodies that open with a quote are echoed. The connect message opens with a
            // brace, so no echo of it can be taken for the first reply.
            if (!browser.empty() && body.front() == '"') {
                qvncore::BrowserAdapterServer::pushFrame(browser, body);
            }
        });
    if (!qvncore::BrowserAdapterServer::start()) {
        state.SkipWithError("the server did not start");
        return;
    }
    fixture.startHost();
    bridge::writeFrame(fixture.input, "{\"message\":\"connect\",\"browser\":\"bench\"}");
    const std::string body = jsonOfSize(1024);
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bridge::writeFrame(fixture.input, body);
        const bridge::FrameRead reply = bridge::readFrame(fixture.output);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        if (reply.body.size() != body.size()) {
            state.SkipWithError("the echo did not come back whole");
            break;
        }
    }
    fixture.stopHost();
    qvncore::BrowserAdapterServer::stop();
    qvncore::BrowserAdapterServer::setFrameObserver(nullptr);
    if (!micros.empty()) {
        // nth_element puts just the middle value in place, without a full sort; of 20000 samples
        // that is index 10000, the upper of the two middle ones.
        std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
        state.counters["median_us"] = micros[micros.size() / 2];
    }
}
BENCHMARK(BM_HostRoundTrip1KiB)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// A listener in place of the core, so only the host's relaying is measured.
int listenAt(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the array leaves the terminator from the zeroed address in place.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 4);
    return fd;
}

void BM_HostRelay1MiB(benchmark::State& state) {
    const bool fromBrowser = state.range(0) == 0;
    HostFixture fixture;
    const int listener = listenAt(bridge::socketPath(bridge::kReleaseContainer));
    fixture.startHost();
    const int core = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int sendBuffer = 4 << 20;
    ::setsockopt(core, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    ::setsockopt(core, SOL_SOCKET, SO_RCVBUF, &sendBuffer, sizeof sendBuffer);
    const std::string body = jsonOfSize(bridge::kMaxFrameLength);
    const int writeTo = fromBrowser ? fixture.input : core;
    const int readFrom = fromBrowser ? core : fixture.output;
    for (auto _ : state) {
        // A frame with its length prefix can exceed what the pipe holds, so writing and reading on
        // one thread could block forever. The join comes before the size check because destroying
        // a joinable thread on the break would terminate the process.
        std::thread writer([&] { bridge::writeFrame(writeTo, body); });
        const bridge::FrameRead read = bridge::readFrame(readFrom);
        writer.join();
        if (read.body.size() != body.size()) {
            state.SkipWithError("a frame did not arrive whole");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(body.size() + 4));
    ::close(core);
    fixture.stopHost();
    ::close(listener);
}
// Wall time is used because the host and the writer thread work outside the main thread's CPU
// time.
BENCHMARK(BM_HostRelay1MiB)
    ->Arg(0) // browser -> core
    ->Arg(1) // core -> browser
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
