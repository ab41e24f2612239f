#include "support/QuorvaneTest.h"

#include "platform/MainBundle.h"
#include "platform/ManualClock.h"
#include "platform/ProcessRunner.h"
#include "platform/SharedInstances.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Core.h"
#include "qvncore/Logger.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace quorvane::testing {

namespace {
const char* const kTestVersion = "1.0.0 (1)";

// Tests never start the machine's programs (a settings tool would change the desktop of whoever
// runs them); a test that expects a program run sets a runner of its own.
class NoProgramsRunner : public platform::ProcessRunner {
public:
    platform::ProcessResult run(const std::string& program,
                                const std::vector<std::string>&) override {
        return {false, -1, "tests start no programs (" + program + ")"};
    }
    std::optional<std::string> findExecutable(const std::string&) override { return std::nullopt; }
};
} // namespace

void QuorvaneTest::SetUp() {
    home_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(home_->isValid());
    const QString home = home_->path();
    QDir(home).mkpath("data");
    QDir(home).mkpath("config");
    setenv("HOME", home.toUtf8().constData(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").toUtf8().constData(), 1);
    // The core's browser-adapter socket lies in the runtime folder: each test has its own, so
    // tests that run at once never meet each other's (nor the user's) core there.
    QDir(home).mkpath("runtime");
    QFile::setPermissions(home + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", (home + "/runtime").toUtf8().constData(), 1);
    // Tests never reach the session bus of whoever runs them (their notifications would pop up
    // there); a test that needs a bus starts a private one.
    setenv("DBUS_SESSION_BUS_ADDRESS",
           ("unix:path=" + home + "/no-session-bus").toUtf8().constData(), 1);

    platform::dispatch::ManualClock::install();
    platform::SharedInstances::resetAll();
    static NoProgramsRunner noPrograms;
    platform::ProcessRunner::setCurrent(&noPrograms);
    qvncore::AudioPlayer::clearPlayedSounds();

    log_ = std::make_shared<LogCapture>();
    qvncore::Logger::addSink(log_);
    qvncore::Core::init(kTestVersion, applicationSupportPath(), home.toStdString() + "/resources",
                        0);
}

void QuorvaneTest::TearDown() {
    // Instances go first: their destructors may still log or use the core.
    platform::SharedInstances::resetAll();
    qvncore::Core::deinit();
    if (log_) {
        qvncore::Logger::removeSink(log_);
    }
    platform::dispatch::ManualClock::install();
    home_.reset();
}

std::string QuorvaneTest::applicationSupportPath() const {
    // What the program uses under this test's XDG_DATA_HOME (getAppSupportDirectory(), which
    // lives above the layers that the fixture serves).
    return QDir::cleanPath(home_->path() + "/data/" + platform::kMainBundleIdentifier)
        .toStdString();
}

void QuorvaneTest::restartCore() {
    qvncore::Core::deinit();
    qvncore::Core::init(kTestVersion, applicationSupportPath(),
                        home_->path().toStdString() + "/resources", 0);
}

void QuorvaneTest::advance(double seconds) {
    platform::dispatch::ManualClock::advance(seconds);
}

void QuorvaneTest::runUntilIdle() {
    platform::dispatch::ManualClock::runUntilIdle();
}

} // namespace quorvane::testing
