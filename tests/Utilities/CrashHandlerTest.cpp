/*
 * Simulates program runs that end cleanly or crash, and checks what the next start makes of them.
 * install() answers whether an earlier run left its marker file and writes one for this run;
 * markCleanShutdown() removes it, so a marker that survives means a crash.
 * showCrashDialogIfNeeded() then either shows the dialog and waits for the user, or continues at
 * once. The check can run before the core opens its log, so logStartupFindings() writes the
 * findings there afterwards.
 */
#include "Utilities/CrashHandler.h"
#include "Utilities/AppSupport.h"
#include "Utilities/LogCollector.h"
#include "Utilities/SystemErrorDialog.h"
#include "platform/SharedInstances.h"
#include "qvncore/Core.h"
#include "qvncore/Logger.h"
#include "support/QuorvaneTest.h"

#include <filesystem>
#include <fstream>

using quorvane::testing::QuorvaneTest;

namespace {

namespace fs = std::filesystem;

// Keeps each dialog's arguments and does not call onContinue, so a test decides when the user
// "continues".
class RecordingSystemErrorDialog : public SystemErrorDialog {
public:
    struct Shown {
        std::string title;
        std::string message;
        std::optional<std::string> logPath;
        std::function<void()> onContinue;
    };
    void show(const std::string& title, const std::string& message,
              const std::optional<std::string>& logPath,
              std::function<void()> onContinue) override {
        shown.push_back({title, message, logPath, std::move(onContinue)});
    }
    std::vector<Shown> shown;
};

class CrashHandlerTest : public QuorvaneTest {
protected:
    fs::path markerPath() const { return fs::path(getAppSupportDirectory()) / "crash.marker"; }

    // A new process: fresh process state, same files.
    void relaunch() { platform::SharedInstances::resetAll(); }

    // One launch up to the crash step. Answers whether the crash dialog was shown.
    bool launch(RecordingSystemErrorDialog& dialog) {
        relaunch();
        // One dialog object serves several launches, so a new entry is recognised by comparing
        // with the earlier count.
        const size_t before = dialog.shown.size();
        const bool crashed = CrashHandler::install();
        int continued = 0;
        if (crashed) {
            CrashHandler::showCrashDialogIfNeeded([&] { ++continued; }, dialog);
        }
        const bool shown = dialog.shown.size() > before;
        EXPECT_EQ(shown, crashed);
        EXPECT_EQ(continued, 0) << "continuing waits for the user";
        return shown;
    }
};

TEST_F(CrashHandlerTest, MarkerFlowAcrossRuns) {
    // Start-up of each run as "start", its end as "clean" or "crash"; what the next start sees.
    struct Step {
        const char* what;
        bool cleanExit;
        bool dialogAtNextLaunch;
    };
    // Each step ends the run already going and starts the next. In step two the run crashes, its
    // marker stays, and the next launch shows the dialog; step three does the same, which makes
    // the two dialogs counted below.
    const Step steps[] = {
        {"first run ends cleanly", true, false},
        {"second run crashes", false, true},
        {"run that showed the dialog crashes too", false, true},
        {"run that showed the dialog ends cleanly", true, false},
        {"clean again", true, false},
    };
    RecordingSystemErrorDialog dialog;
    // The first launch ever: nothing created the folder yet.
    qvncore::Core::deinit();
    // With the folder gone, install() has to create it: the loop's first check already expects a
    // marker inside.
    fs::remove_all(getAppSupportDirectory());
    EXPECT_FALSE(launch(dialog));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_TRUE(fs::exists(markerPath())) << "a running program has its marker";
        // A crash is simulated by doing nothing, which leaves the marker in place for the next
        // launch.
        if (step.cleanExit) {
            CrashHandler::markCleanShutdown();
            EXPECT_FALSE(fs::exists(markerPath()));
        }
        EXPECT_EQ(launch(dialog), step.dialogAtNextLaunch);
    }
    ASSERT_EQ(dialog.shown.size(), 2u);
    EXPECT_EQ(dialog.shown[0].title, "Application Crash");
    EXPECT_EQ(dialog.shown[0].message,
              "Quorvane did not shut down properly in the previous session. This may have been "
              "caused by an unexpected error.");
    EXPECT_EQ(dialog.shown[0].logPath, LogCollector::getLogDirectoryPath());
}

TEST_F(CrashHandlerTest, DialogContinuesThroughTheGivenAction) {
    // The marker's presence decides, not its content. The temporary stream closes at the end of
    // this statement, so the file is written before the relaunch.
    std::ofstream(fs::path(applicationSupportPath()) / "crash.marker") << "1.0";
    relaunch();
    ASSERT_TRUE(CrashHandler::install());
    RecordingSystemErrorDialog dialog;
    int continued = 0;
    CrashHandler::showCrashDialogIfNeeded([&] { ++continued; }, dialog);
    ASSERT_EQ(dialog.shown.size(), 1u);
    ASSERT_TRUE(dialog.shown[0].onContinue);
    dialog.shown[0].onContinue();
    EXPECT_EQ(continued, 1);

    // Shown once per launch; asking again continues at once.
    CrashHandler::showCrashDialogIfNeeded([&] { ++continued; }, dialog);
    EXPECT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(continued, 2);
}

TEST_F(CrashHandlerTest, TheInstalledDialogShowsTheCrashAndWithoutOneStartUpGoesOn) {
    RecordingSystemErrorDialog dialog;
    // The order matters: the first pass installs a dialog, and the relaunch in the second must
    // drop it again.
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "a dialog installed" : "none installed");
        std::ofstream(markerPath()) << "1.0";
        relaunch();
        if (installed) {
            SystemErrorDialog::install([&]() -> SystemErrorDialog& { return dialog; });
        }
        ASSERT_TRUE(CrashHandler::install());
        int continued = 0;
        CrashHandler::showCrashDialogIfNeeded([&] { ++continued; });
        // The count stays at 1 in both passes: the first adds the only entry and the second adds
        // none.
        EXPECT_EQ(dialog.shown.size(), 1u) << "shown by the installed dialog only";
        // With a dialog the action waits for the user. Without one nobody could trigger it, so it
        // must run at once or start-up would hang.
        EXPECT_EQ(continued, installed ? 0 : 1);
    }
}

TEST_F(CrashHandlerTest, WithoutACrashTheStepContinuesAtOnce) {
    relaunch();
    ASSERT_FALSE(CrashHandler::install());
    RecordingSystemErrorDialog dialog;
    int continued = 0;
    CrashHandler::showCrashDialogIfNeeded([&] { ++continued; }, dialog);
    EXPECT_EQ(continued, 1);
    EXPECT_TRUE(dialog.shown.empty());
}

TEST_F(CrashHandlerTest, SecondInstallInTheSameProcessChangesNothing) {
    relaunch();
    EXPECT_FALSE(CrashHandler::install());
    EXPECT_TRUE(CrashHandler::isInstalled());
    // A recognisable text replaces the marker, so a second install() that wrote the file again
    // would be noticed.
    std::ofstream(markerPath(), std::ios::trunc) << "older";
    // A marker found now belongs to this very run, so it must not be taken for a crash.
    EXPECT_FALSE(CrashHandler::install()) << "even though a marker is there now";
    std::ifstream in(markerPath());
    std::string content;
    in >> content;
    EXPECT_EQ(content, "older");
}

TEST_F(CrashHandlerTest, MarkerHoldsTheLaunchTime) {
    relaunch();
    advance(0.25);
    CrashHandler::install();
    std::ifstream in(markerPath(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    // The expected text is the test clock's 1700000000 plus 0.25. Reading the whole file makes the
    // comparison fail on any extra character, even a line break.
    EXPECT_EQ(content, "1700000000.25");

    // Without the old file, the text read below can only come from the second install().
    fs::remove(markerPath());
    relaunch();
    advance(0.75);
    CrashHandler::install();
    std::ifstream whole(markerPath(), std::ios::binary);
    // The clock runs on across the relaunch: 0.25 + 0.75 makes a whole second, which is still
    // written with ".0".
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(whole)), {}), "1700000001.0");
}

TEST_F(CrashHandlerTest, UnwritableFolderIsLoggedAndTheRunGoesOn) {
    // A file where the application-support folder should be.
    qvncore::Core::deinit();
    fs::remove_all(getAppSupportDirectory());
    // A plain file in the folder's place makes creating the marker fail even for root, whom
    // permission bits would not stop.
    std::ofstream(getAppSupportDirectory()) << "not a folder";
    relaunch();
    // Failing to write a marker is not a crash, so the answer stays false and no dialog would
    // follow.
    EXPECT_FALSE(CrashHandler::install());
    bool logged = false;
    for (const auto& text : log().texts()) {
        // Only the start is compared, leaving the rest of the message free to change.
        logged = logged || text.rfind("CrashHandler: could not", 0) == 0;
    }
    EXPECT_TRUE(logged);
    CrashHandler::markCleanShutdown(); // nothing to remove; must not fail
}

// The lines of the log file that "View Logs" shows.
std::string logFileText() {
    qvncore::Logger::close(); // flushes
    const auto file = LogCollector::getLogFilePath();
    if (!file) {
        return {};
    }
    std::ifstream in(*file);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(CrashHandlerTest, WhatTheCheckFoundReachesTheLogFileOnce) {
    // The previous run left its marker; this run checks before the core (and its log) starts.
    qvncore::Core::deinit();
    fs::create_directories(markerPath().parent_path());
    std::ofstream(markerPath()) << "1700000000";
    relaunch();
    ASSERT_TRUE(CrashHandler::install());
    // The log opens only here, after install() has made its finding, so that finding must have
    // been kept until now.
    qvncore::Core::init("1.0.0 (1)", getAppSupportDirectory(), "", 0);
    CrashHandler::logStartupFindings();
    // The second call must add nothing, which the search for a second occurrence below confirms.
    CrashHandler::logStartupFindings();

    const std::string text = logFileText();
    const std::string line = "CrashHandler: the previous run did not shut down cleanly";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    // Searching from one character past the first hit finds only a further occurrence.
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << "logged once";
}

TEST_F(CrashHandlerTest, AFailedMarkerWriteIsLoggedAgainOnceTheLogIsOpen) {
    qvncore::Core::deinit();
    // A folder where the marker file should be: the folder exists, the marker cannot be made.
    fs::create_directories(markerPath() / "in the way");
    relaunch();
    // The answer is not checked, since this test is only about the failed write.
    CrashHandler::install();
    qvncore::Core::init("1.0.0 (1)", getAppSupportDirectory(), "", 0);
    CrashHandler::logStartupFindings();

    const std::string text = logFileText();
    // The message must carry the full marker path, so a reader of the log can find what is
    // blocking it.
    EXPECT_NE(text.find("CrashHandler: could not write the crash marker " + markerPath().string()),
              std::string::npos)
        << text;
}

TEST_F(CrashHandlerTest, ACleanPreviousRunLeavesNoCrashLine) {
    // The core is stopped so that install() runs before the log opens, as in the two tests above.
    qvncore::Core::deinit();
    relaunch();
    EXPECT_FALSE(CrashHandler::install());
    qvncore::Core::init("1.0.0 (1)", getAppSupportDirectory(), "", 0);
    CrashHandler::logStartupFindings();
    EXPECT_EQ(logFileText().find("did not shut down cleanly"), std::string::npos);
}

} // namespace
