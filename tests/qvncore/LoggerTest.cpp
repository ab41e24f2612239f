#include "qvncore/Logger.h"
#include "support/QuorvaneTest.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using quorvane::testing::QuorvaneTest;
using qvncore::Logger;

namespace {

class LoggerTest : public QuorvaneTest {};

TEST_F(LoggerTest, SanitizeTable) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"plain", "plain"}, {"two\nlines", "two lines"},  {"crlf\r\nend", "crlf end"},
        {"\r\n\n", "  "},   {"100% {} %s", "100% {} %s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Logger::sanitize(c.input), c.expected) << c.input;
    }
}

TEST_F(LoggerTest, EachLevelWritesOneVerbatimLine) {
    Logger::info("[Tray] 50% done {0}\nnext");
    Logger::warn("w");
    Logger::error("e");
    Logger::critical("c");
    Logger::debug("d");
    const auto lines = log().lines();
    // The core's own start line comes first.
    ASSERT_GE(lines.size(), 5u);
    const auto tail = std::vector<quorvane::testing::LogLine>(lines.end() - 5, lines.end());
    EXPECT_EQ(tail[0].text, "[Tray] 50% done {0} next");
    EXPECT_EQ(tail[0].level, spdlog::level::info);
    EXPECT_EQ(tail[1].level, spdlog::level::warn);
    EXPECT_EQ(tail[2].level, spdlog::level::err);
    EXPECT_EQ(tail[3].level, spdlog::level::critical);
    EXPECT_EQ(tail[4].level, spdlog::level::info);
    EXPECT_EQ(tail[4].text, "d");
}

TEST_F(LoggerTest, WritesToTheLogFolderOfTheApplicationSupportDirectory) {
    Logger::warn("written to disk");
    const QString folder = QString::fromStdString(applicationSupportPath()) + "/log";
    EXPECT_EQ(QString::fromStdString(Logger::logDirectory()), folder);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    QFile file(folder + "/" + files.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("written to disk"));
}

// A child forked while other threads write and flush (the flusher, a socket thread) logs and
// ends: a sink's or the flusher's lock it inherited taken would hold its first line for good.
// Forked children log where the program ends in one (the handler of a lost X server, its tests).
TEST_F(LoggerTest, AChildForkedWhileAnotherThreadWritesCanLog) {
    // The lines go to stderr too; thousands of them would bury a failure's report.
    const int savedStderr = ::dup(STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(devNull, 0);
    ::dup2(devNull, STDERR_FILENO);
    std::atomic<bool> writing{true};
    // Warnings are flushed as they are written, so the sinks are locked most of the time; plain
    // lines are only buffered, so their writer spends much of its time telling the flusher.
    std::thread warner([&writing] {
        while (writing) {
            Logger::warn("from another thread");
        }
    });
    std::thread writer([&writing] {
        while (writing) {
            Logger::info("from a third thread");
        }
    });
    int stuck = 0;
    for (int i = 0; i < 200 && stuck == 0; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            Logger::warn("from the child");
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        // A child that logs ends within milliseconds; one that waits on a lock never does.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                stuck = i + 1;
                break;
            }
            std::this_thread::yield();
        }
    }
    writing = false;
    warner.join();
    writer.join();
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    ::close(devNull);
    EXPECT_EQ(stuck, 0) << "child " << stuck << " never got to log its line";
}

} // namespace
