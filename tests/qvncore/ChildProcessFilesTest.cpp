// A program the app starts (a browser showing a help page, a desktop tool) must not hold the
// files the core keeps open for the whole run: a child that outlives the app would keep the log
// and the database open, and a child writing to an inherited descriptor would scribble in them.

#include "platform/ProcessRunner.h"
#include "qvncore/Logger.h"
#include "support/QuorvaneTest.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <string>

using quorvane::testing::QuorvaneTest;

namespace {

// The lines of `ls -l` on the child's own descriptor folder that point into `folder`.
QStringList descriptorsInto(const QString& listing, const QString& folder) {
    QStringList found;
    for (const QString& line : listing.split('\n', Qt::SkipEmptyParts)) {
        const qsizetype arrow = line.indexOf(" -> ");
        if (arrow >= 0 && line.mid(arrow + 4).startsWith(folder)) {
            found << line;
        }
    }
    return found;
}

// What `sh -c 'ls -l /proc/$$/fd'` wrote into `file`, once the child has written all of it.
QString listingWrittenTo(const QString& file) {
    const QDeadlineTimer deadline(10'000);
    while (!QFile::exists(file) && !deadline.hasExpired()) {
        QThread::yieldCurrentThread();
    }
    QFile listing(file);
    return listing.open(QIODevice::ReadOnly) ? QString::fromUtf8(listing.readAll()) : QString();
}

class ChildProcessFilesTest : public QuorvaneTest {};

TEST_F(ChildProcessFilesTest, AStartedProgramHoldsNoneOfTheCoresFiles) {
    // Something written, so the log file is surely open; the database is open since the core
    // started.
    qvncore::Logger::warn("a line before a program starts");
    const QString folder = QString::fromStdString(applicationSupportPath());
    ASSERT_TRUE(QFile::exists(folder + "/log/quorvane.log"));
    ASSERT_TRUE(QFile::exists(folder + "/qvncore.sqlite"));

    platform::SystemProcessRunner runner;
    const QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());

    struct Start {
        const char* how;
        std::function<QString()> listing;
    };
    const Start starts[] = {
        {"run, waiting for it",
         [&] {
             const auto output = runner.runCapturingOutput("/bin/sh", {"-c", "ls -l /proc/$$/fd/"});
             EXPECT_TRUE(output.result.launched) << output.result.error;
             return QString::fromStdString(output.output);
         }},
        // The way a browser is started: it goes on by itself. The listing is written aside and
        // moved in whole, so it is read only once complete.
        {"started detached",
         [&] {
             const QString file = outside.filePath("listing");
             const std::string script = "ls -l /proc/$$/fd/ > '" + file.toStdString() +
                                        ".part' && mv '" + file.toStdString() + ".part' '" +
                                        file.toStdString() + "'";
             const auto started = runner.startDetached("/bin/sh", {"-c", script});
             EXPECT_TRUE(started.launched) << started.error;
             return listingWrittenTo(file);
         }},
    };
    for (const auto& start : starts) {
        const QString listing = start.listing();
        // The child's own standard streams are listed, so the listing cannot be empty.
        ASSERT_TRUE(listing.contains(" 0 -> ")) << start.how << ":\n" << listing.toStdString();
        EXPECT_EQ(descriptorsInto(listing, folder).join('\n').toStdString(), "")
            << start.how << ":\n"
            << listing.toStdString();
    }
}

} // namespace
