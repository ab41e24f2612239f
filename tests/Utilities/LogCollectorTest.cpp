/*
 * Checks which folder holds the logs, which file in it counts as the current log, and what opening
 * the folder or copying its path does. The fixture removes the log folder before each test, and
 * the tests build it up again with files of chosen ages. File URLs go to a recorder while a test
 * runs, so the tests can read what would have been opened.
 */
#include "Utilities/LogCollector.h"
#include "Utilities/AppSupport.h"
#include "Utilities/ApplicationIdentity.h"
#include "qvncore/Core.h"
#include "support/QuorvaneTest.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <filesystem>
#include <fstream>

using quorvane::testing::QuorvaneTest;

namespace {

namespace fs = std::filesystem;

// Receives what would be opened in the file manager.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Must stay a slot of this name: the URL handler is registered by the string "open" and found
    // through Qt's meta-object.
    void open(const QUrl& url) { opened.push_back(url); }
};

class LogCollectorTest : public QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        // The core's own log files would be candidates too.
        qvncore::Core::deinit();
        // Runs after the core has stopped, so each test starts with no folder; the "no folder" and
        // "copying creates nothing" checks rely on it.
        fs::remove_all(logDirectory());
        QDesktopServices::setUrlHandler("file", &recorder, "open");
    }
    void TearDown() override {
        // The handler is registered for the whole process and points at a member, so it has to go
        // before the fixture is destroyed.
        QDesktopServices::unsetUrlHandler("file");
        QuorvaneTest::TearDown();
    }

    fs::path logDirectory() const { return fs::path(getAppSupportDirectory()) / "log"; }

    void writeFile(const std::string& name, std::chrono::hours age) {
        fs::create_directories(logDirectory());
        const fs::path path = logDirectory() / name;
        // The temporary stream closes at the end of this statement, so no later write can disturb
        // the time set next.
        std::ofstream(path) << name;
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
    }

    UrlRecorder recorder;
};

TEST_F(LogCollectorTest, PathsFollowTheApplicationSupportDirectory) {
    EXPECT_EQ(getAppSupportDirectory(), homePath().toStdString() + "/data/" + kBundleIdentifier);
    EXPECT_EQ(LogCollector::getLogDirectoryPath(), logDirectory().string());
}

TEST_F(LogCollectorTest, NewestLogOrTextFileWins) {
    EXPECT_FALSE(LogCollector::getLogFilePath().has_value()) << "no folder";
    fs::create_directories(logDirectory());
    EXPECT_FALSE(LogCollector::getLogFilePath().has_value()) << "empty folder";

    writeFile("a.log", std::chrono::hours(24));
    writeFile("b.txt", std::chrono::hours(1));
    // Newer than b.txt but passed over: the extension has to match in case. The .gz file after it
    // is as new and does not count either.
    writeFile("c.LOG", std::chrono::hours(0));
    writeFile("d.log.gz", std::chrono::hours(0));
    fs::create_directories(logDirectory() / "e.log" / "nested.log");
    // Set after nested.log is made, because creating an entry updates the parent folder's time.
    // nested.log itself stays brand new, yet b.txt, an hour old, still wins.
    fs::last_write_time(logDirectory() / "e.log",
                        fs::file_time_type::clock::now() - std::chrono::hours(48));
    EXPECT_EQ(LogCollector::getLogFilePath(), (logDirectory() / "b.txt").string());

    writeFile("a.log", std::chrono::hours(0));
    EXPECT_EQ(LogCollector::getLogFilePath(), (logDirectory() / "a.log").string());
}

TEST_F(LogCollectorTest, OpeningCreatesTheFolderAndOpensIt) {
    LogCollector::openLogDirectoryInFinder();
    EXPECT_TRUE(fs::is_directory(logDirectory()));
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0],
              QUrl::fromLocalFile(QString::fromStdString(logDirectory().string())));

    writeFile("quorvane.log", std::chrono::hours(0));
    LogCollector::openLogDirectoryInFinder();
    ASSERT_EQ(recorder.opened.size(), 2);
    EXPECT_EQ(recorder.opened[1].toLocalFile().toStdString(), logDirectory().string());
}

TEST_F(LogCollectorTest, CopyPutsTheFolderPathOnTheClipboardEvenWhenEmpty) {
    QGuiApplication::clipboard()->setText("something else");
    LogCollector::copyLogPathToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), logDirectory().string());
    EXPECT_FALSE(fs::exists(logDirectory())) << "copying creates nothing";
}

} // namespace

#include "LogCollectorTest.moc"
