#include "qvncore/Logger.h"
#include "support/QuorvaneTest.h"

#include <QDir>
#include <QFile>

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

} // namespace
