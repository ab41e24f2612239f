#include "app/SingleInstance.h"

#include "support/QuorvaneTest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What a file looked like: its bytes and when it was last written.
struct FileState {
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const QString& path) {
    QFile file(path);
    FileState state;
    if (file.open(QIODevice::ReadOnly)) {
        state.bytes = file.readAll();
    }
    state.modified = QFileInfo(path).lastModified();
    return state;
}

class SingleInstanceTest : public quorvane::testing::QuorvaneTest {
protected:
    // A program of its own, on its own folders.
    QProcess* startProgram() {
        auto* process = new QProcess();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.path() + "/data");
        environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
        environment.insert("XDG_RUNTIME_DIR", runtimePath());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QUORVANE_APP_BINARY, {"--simulated-desktop"});
        EXPECT_TRUE(process->waitForStarted(10000));
        processes.emplace_back(process);
        return process;
    }
    QString runtimePath() const {
        QDir().mkpath(home.path() + "/runtime");
        QFile::setPermissions(home.path() + "/runtime",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return home.path() + "/runtime";
    }
    QString lockPath() const {
        return QString::fromStdString(SingleInstance::lockFilePath(
            (home.path() + "/data/app.quorvane.Quorvane").toStdString(),
            runtimePath().toStdString()));
    }
    QString supportPath(const QString& name) const {
        return home.path() + "/data/app.quorvane.Quorvane/" + name;
    }
    void TearDown() override {
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        QuorvaneTest::TearDown();
    }

    QTemporaryDir home;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(SingleInstanceTest, ASecondLaunchExitsAtOnceAndLeavesTheFirstsFilesAlone) {
    QProcess* first = startProgram();
    QByteArray output;
    const QString marker = supportPath("crash.marker");
    const QString database = supportPath("qvncore.sqlite");
    const QString lock = lockPath();
    // Bounded: the first run is settled once its preload is done (its last logged step before
    // it waits for the start-up dialogs).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output += first->readAll();
            return QFile::exists(lock) && output.contains("[Startup] preload: done");
        },
        20000));
    const FileState markerBefore = stateOf(marker);
    const FileState databaseBefore = stateOf(database);
    const FileState lockBefore = stateOf(lock);

    QProcess* second = startProgram();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAll().contains("already running"));

    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(stateOf(marker) == markerBefore);
    EXPECT_TRUE(stateOf(database) == databaseBefore);
    EXPECT_TRUE(stateOf(lock) == lockBefore);

    // The first one still shuts down cleanly and takes its marker with it.
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(20000));
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(SingleInstanceTest, TheLockIsFreeAgainOnceItsHolderIsGone) {
    const std::string folder = home.path().toStdString() + "/locks";
    {
        SingleInstance first("key", folder);
        ASSERT_TRUE(first.acquire());
        SingleInstance second("key", folder);
        EXPECT_FALSE(second.acquire());
        SingleInstance other("another key", folder);
        EXPECT_TRUE(other.acquire());
    }
    SingleInstance later("key", folder);
    EXPECT_TRUE(later.acquire());
}

TEST_F(SingleInstanceTest, WithADataFolderThatCannotBeMadeASecondLaunchStillExits) {
    // A file where the data folder belongs: nothing can be written there.
    QFile blocker(home.path() + "/data");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcess* first = startProgram();
    QByteArray output;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output += first->readAll();
            return output.contains("[Startup] preload: done");
        },
        20000))
        << output.toStdString();

    QProcess* second = startProgram();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAll().contains("already running"));
    EXPECT_EQ(first->state(), QProcess::Running);
}

} // namespace
