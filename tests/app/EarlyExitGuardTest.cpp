// The program's end when the display goes away under it: each way out logs why, removes the crash
// marker and ends the process before the destructors that fail without a display can run. Each
// case runs in a child process, since it ends that process.

#include "app/EarlyExitGuard.h"

#include "Utilities/CrashHandler.h"
#include "support/QuorvaneTest.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Stands for what Qt creates while the loop runs (the D-Bus connections, say): an object of
// static storage that comes after the guard and whose destructor fails without a display.
struct FailsWithoutDisplay {
    FailsWithoutDisplay() = default;
    FailsWithoutDisplay(const FailsWithoutDisplay&) = delete;
    FailsWithoutDisplay& operator=(const FailsWithoutDisplay&) = delete;
    ~FailsWithoutDisplay() { std::abort(); }
};

void enterLoop() {
    EarlyExitGuard::install();
    static FailsWithoutDisplay madeDuringTheLoop;
}

struct Case {
    const char* name;
    void (*run)();
    int status;
    const char* line;
};

const Case kCases[] = {
    // Qt's exit(1) on the main thread, while the loop runs.
    {"an exit in the loop",
     [] {
         enterLoop();
         std::exit(1);
     },
     1, "Quorvane: ended outside its event loop, quitting"},
    {"an exit in the loop after the desktop saw the server go",
     [] {
         enterLoop();
         EarlyExitGuard::reportConnectionLost();
         std::exit(1);
     },
     1, "Quorvane: lost the connection to the X server, quitting"},
    // The loop left because the server went; the shutdown steps are done and only the
    // destructors are left.
    {"the end of main() after the server went",
     [] {
         enterLoop();
         EarlyExitGuard::reportConnectionLost();
         EarlyExitGuard::disarm(1);
         std::exit(0);
     },
     1, "Quorvane: lost the connection to the X server, quitting"},
};

using EarlyExitGuardTest = quorvane::testing::QuorvaneTest;

// The child is a fork of this process, so it ends the program of this test's home.
TEST_F(EarlyExitGuardTest, EndsLoggedWithoutTheMarkerBeforeAnyDestructor) {
    // The marker of the running program.
    QFile marker(QString::fromStdString(applicationSupportPath()) + "/crash.marker");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.close();
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(c.status), c.line);
        EXPECT_FALSE(marker.exists());
    }
}

} // namespace
