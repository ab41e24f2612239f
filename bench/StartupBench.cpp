// From starting `quorvane` to its initialised state on an X server with 20 client windows: the
// program runs as a real process (its own home, a later run with the start-up movie and the
// start-up choice switched off), and the time ends when its log says start-up is complete.
// Each repetition starts the program once; the program is ended between repetitions outside
// the timing. Needs an X server with a window manager (scripts/x11-session).

#include "app/QuorvaneAppDelegate.h"
#include "support/ProgramHome.h"

#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

struct StartupSetup {
    benchsupport::ProgramHome home;
    std::unique_ptr<QProcess> clients;

    void prepare() {
        home.prepare();
        clients = std::make_unique<QProcess>();
        clients->start(QUORVANE_TEST_CLIENT,
                       {"--title", "Bench client", "--windows", "20", "--geometry", "320x240"});
        clients->waitForStarted(5000);
        // "ready" once the 20 windows are mapped.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        QByteArray output;
        while (!output.contains("ready") && std::chrono::steady_clock::now() < until) {
            clients->waitForReadyRead(100);
            output += clients->readAllStandardOutput();
        }
    }

    ~StartupSetup() {
        if (clients) {
            clients->kill();
            clients->waitForFinished(5000);
        }
    }
};

void BM_StartToInitialised(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "StartupBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X server: run under scripts/x11-session");
        return;
    }
    static StartupSetup setup;
    static bool prepared = false;
    if (!prepared) {
        setup.prepare();
        prepared = true;
    }

    for (auto _ : state) {
        QProcess program;
        program.setProcessEnvironment(setup.home.environment());
        // The log file is flushed only for warnings: the line is read from the output.
        program.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray output;
        const auto start = std::chrono::steady_clock::now();
        program.start(benchsupport::ProgramHome::program(), {});
        bool done = false;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            program.waitForReadyRead(1);
            output += program.readAll();
            if (output.contains(QuorvaneAppDelegate::kStartupCompleteLogLine)) {
                done = true;
                break;
            }
            if (program.state() == QProcess::NotRunning) {
                break;
            }
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        program.terminate();
        program.waitForFinished(20000);
        if (!done) {
            state.SkipWithError("the program did not reach its initialised state");
            break;
        }
    }
}

BENCHMARK(BM_StartToInitialised)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

} // namespace
