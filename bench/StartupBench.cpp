// From starting `quorvane` to its initialised state on an X server with 20 client windows: the
// program runs as a real process (its own home, a later run with the start-up movie and the
// start-up choice switched off), and the time ends when its log says start-up is complete.
// Each repetition starts the program once; the program is ended between repetitions outside
// the timing. Needs an X server with a window manager (scripts/x11-session).

#include "Managers/SettingsManager.h"
#include "app/QuorvaneAppDelegate.h"
#include "qvncore/ConfigurationTypes.h"
#include "qvncore/Core.h"
#include "qvncore/Settings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

struct StartupSetup {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<QProcess> clients;

    QString supportDirectory() const { return home.path() + "/data/app.quorvane.Quorvane"; }

    // A later run: the database exists, the movie, the adapter dialog and the start-up choice
    // are off.
    void prepare() {
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.path() + "/data");
        environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
        environment.remove("QT_QPA_PLATFORM");
        qvncore::Core::init("bench", supportDirectory().toStdString(), "", 0);
        for (auto key : {qvncore::ApplicationSettingKey::playStartupAnimation,
                         qvncore::ApplicationSettingKey::showStartupScreen}) {
            SettingsManager::shared()
                .getSetting(qvncore::CategoryType::personalization,
                            qvncore::SettingsGroupType::startup, key)
                .setValue<std::string>("0");
        }
        // The adapter dialog was answered in an earlier run (this machine's browsers lack it).
        qvncore::Settings::settings().write<bool>("hasShownBrowserAdapterDialog", true);
        qvncore::Core::deinit();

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
        program.setProcessEnvironment(setup.environment);
        // The log file is flushed only for warnings: the line is read from the output.
        program.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray output;
        const auto start = std::chrono::steady_clock::now();
        program.start(QUORVANE_APP_BINARY, {});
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
