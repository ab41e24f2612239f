#include "app/SingleInstance.h"
#include "app/ShowRequestServer.h"

#include "Utilities/ApplicationIdentity.h"
#include "support/QuorvaneTest.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uid_t kOtherUser = 65534;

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

// Every file under `folder`, by its path there.
std::map<QString, FileState> folderState(const QString& folder) {
    std::map<QString, FileState> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.emplace(QDir(folder).relativeFilePath(path), stateOf(path));
    }
    return files;
}

class SingleInstanceTest : public quorvane::testing::QuorvaneTest {
protected:
    // A program of its own, on its own folders.
    QProcess* startProgram() { return startProgram(runtimePath()); }
    QProcess* startProgram(const QString& runtime, const QProcessEnvironment& extra = {}) {
        auto* process = new QProcess();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(extra);
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.path() + "/data");
        environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
        if (runtime.isEmpty()) {
            environment.remove("XDG_RUNTIME_DIR");
        } else {
            environment.insert("XDG_RUNTIME_DIR", runtime);
        }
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
            dataKey(), (runtimePath() + "/app.quorvane.Quorvane").toStdString()));
    }
    // The runs here are on the simulated desktop, which keeps its files apart.
    std::string dataKey() const { return supportPath(QString()).chopped(1).toStdString(); }
    QString supportPath(const QString& name) const {
        return home.path() + "/data/" + kSimulatedDesktopFolderName + "/" + name;
    }
    // Waits (bounded) until the program's start is settled: its preload done, its last logged
    // step before it waits for the start-up dialogs, or the program ended. What it wrote.
    static QByteArray outputOnceSettled(QProcess* program) {
        QByteArray output;
        (void)QTest::qWaitFor(
            [&] {
                output += program->readAll();
                return output.contains("[Startup] preload: done") ||
                       program->state() == QProcess::NotRunning;
            },
            20000);
        return output;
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

TEST_F(SingleInstanceTest, ARunOnTheSimulatedDesktopLeavesTheRealDesktopsFilesAlone) {
    // What the program on the real desktop keeps: its store, its log and its settings.
    const QString realData = home.path() + "/data/app.quorvane.Quorvane";
    const QString realConfig = home.path() + "/config/app.quorvane.Quorvane";
    for (const QString& file : {realData + "/qvncore.sqlite", realData + "/log/quorvane.log",
                                realConfig + "/UserDefaults.conf"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("kept by the program on the real desktop\n");
    }
    const auto dataBefore = folderState(realData);
    const auto configBefore = folderState(realConfig);

    QProcess* program = startProgram();
    const QByteArray output = outputOnceSettled(program);
    ASSERT_TRUE(output.contains("[Startup] preload: done")) << output.toStdString();
    ASSERT_EQ(program->state(), QProcess::Running) << output.toStdString();
    // A quit writes what the run keeps (the session among it).
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(20000));

    EXPECT_TRUE(folderState(realData) == dataBefore);
    EXPECT_TRUE(folderState(realConfig) == configBefore);
    EXPECT_TRUE(QFileInfo::exists(supportPath("qvncore.sqlite")));
    EXPECT_TRUE(QFileInfo::exists(supportPath("log/quorvane.log")));
}

TEST_F(SingleInstanceTest, ARunOnTheSimulatedDesktopLeavesTheRealDesktopsSettingsAlone) {
    // The tools through which each desktop's wallpaper and desktop icons are set, each one a
    // stand-in that notes every call.
    const QString tools = home.path() + "/tools";
    const QString calls = home.path() + "/calls";
    ASSERT_TRUE(QDir().mkpath(tools));
    for (const QString& tool : {QString("gsettings"), QString("xfconf-query")}) {
        QFile script(tools + "/" + tool);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QString("#!/bin/sh\necho \"%1 $*\" >> '%2'\n").arg(tool, calls).toUtf8());
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    for (const char* desktop : {"XFCE", "GNOME", "MATE"}) {
        SCOPED_TRACE(desktop);
        QProcessEnvironment session;
        session.insert("XDG_CURRENT_DESKTOP", desktop);
        session.insert("PATH", tools + ":" + qEnvironmentVariable("PATH"));
        QProcess* program = startProgram(runtimePath(), session);
        // The desktop icons are brought in line with the run's setting once the start is done.
        QByteArray output;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                output += program->readAll();
                return output.contains("Desktop icons") || program->state() == QProcess::NotRunning;
            },
            20000));
        program->terminate();
        ASSERT_TRUE(program->waitForFinished(20000));
        output += program->readAll();
        EXPECT_FALSE(QFileInfo::exists(calls)) << stateOf(calls).bytes.toStdString();
        EXPECT_FALSE(output.contains("Desktop icons visibility set to")) << output.toStdString();
        QFile::remove(calls);
    }
}

TEST_F(SingleInstanceTest, ARunOnTheSimulatedDesktopLeavesTheBrowsersSocketToTheRealOne) {
    const QString socket = runtimePath() + "/net.quorvane.Tindrel/o.sock";
    QProcess* program = startProgram();
    const QByteArray output = outputOnceSettled(program);
    ASSERT_TRUE(output.contains("[Startup] preload: done")) << output.toStdString();
    // The server starts with the core, before the preload: a socket taken is there by now, and
    // a program on the real desktop started meanwhile would find it served and serve nothing.
    EXPECT_FALSE(QFileInfo::exists(socket)) << output.toStdString();
    EXPECT_FALSE(output.contains("BrowserAdapterServer: listening")) << output.toStdString();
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
    const QByteArray output = outputOnceSettled(first);
    ASSERT_TRUE(output.contains("[Startup] preload: done")) << output.toStdString();

    QProcess* second = startProgram();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAll().contains("already running"));
    EXPECT_EQ(first->state(), QProcess::Running);
}

// What another user can leave in a shared place before the user's first start, and what the
// program must make of each: never take the folder, and say so in one line.
struct ForeignFolderCase {
    const char* name;
    // Makes `path` as the other user would; false when this machine cannot (not root).
    std::function<bool(const QString& path)> make;
    const char* said;
    bool needsRoot = false;
};

bool runsAsRoot() {
    return ::geteuid() == 0;
}

std::vector<ForeignFolderCase> foreignFolderCases() {
    return {
        {"a file in its place",
         [](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.write("1") == 1;
         },
         "is not a folder"},
        {"a link to a private folder",
         [](const QString& path) {
             const QString target = path + "-target";
             return QDir().mkpath(target) &&
                    QFile::setPermissions(target,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
                    QFile::link(target, path);
         },
         "is not a folder"},
        {"a folder others may enter",
         [](const QString& path) {
             return QDir().mkpath(path) && ::chmod(path.toUtf8().constData(), 0777) == 0;
         },
         "may be entered by other users (mode 0777)"},
        {"another user's folder",
         [](const QString& path) {
             return QDir().mkpath(path) && ::chmod(path.toUtf8().constData(), 0700) == 0 &&
                    ::chown(path.toUtf8().constData(), kOtherUser, kOtherUser) == 0;
         },
         "belongs to user 65534", true},
    };
}

TEST_F(SingleInstanceTest, AForeignFolderInTheSharedPlaceIsNeverUsedAndTheStartSaysSo) {
    for (const auto& c : foreignFolderCases()) {
        SCOPED_TRACE(c.name);
        const QString base = home.path() + "/" + QString::fromUtf8(c.name).replace(' ', '-');
        ASSERT_TRUE(QDir().mkpath(base));
        const QString shared = base + "/quorvane-runtime";
        if (c.needsRoot && !runsAsRoot()) {
            continue;
        }
        ASSERT_TRUE(c.make(shared));
        // Without a runtime folder of the session's, the shared one is all there is: the
        // start goes on without the check instead of believing another program runs.
        auto alone =
            SingleInstance::chooseLockDirectory({shared.toStdString()}, shared.toStdString());
        EXPECT_EQ(alone.folder, "");
        EXPECT_NE(alone.note.find(c.said), std::string::npos) << alone.note;
        EXPECT_NE(alone.note.find("starting without checking for another running instance"),
                  std::string::npos)
            << alone.note;
        EXPECT_TRUE(SingleInstance(dataKey(), alone.folder).acquire());

        // The same made by another user inside a session's runtime folder that others may
        // write: the next runtime folder is used instead.
        const QString session = base + "/session";
        ASSERT_TRUE(QDir().mkpath(session));
        ::chmod(session.toUtf8().constData(), 01777);
        ASSERT_TRUE(c.make(session + "/app.quorvane.Quorvane"));
        const QString ours = base + "/ours";
        auto next = SingleInstance::chooseLockDirectory({session.toStdString(), ours.toStdString()},
                                                        ours.toStdString());
        EXPECT_EQ(next.folder, (ours + "/app.quorvane.Quorvane").toStdString());
        EXPECT_NE(next.note.find(c.said), std::string::npos) << next.note;
        EXPECT_NE(next.note.find("the instance lock is in " + next.folder + " instead"),
                  std::string::npos)
            << next.note;
        for (const QString& made : {ours, ours + "/app.quorvane.Quorvane"}) {
            struct stat info {};
            ASSERT_EQ(::lstat(made.toUtf8().constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0700u) << made.toStdString();
        }
    }
}

TEST_F(SingleInstanceTest, ARuntimeFolderThatNamesNoFolderIsPassedOverInOneLine) {
    const QString ours = home.path() + "/ours";
    const auto choice = SingleInstance::chooseLockDirectory(
        {(home.path() + "/missing").toStdString(), ours.toStdString()}, ours.toStdString());
    EXPECT_EQ(choice.folder, (ours + "/app.quorvane.Quorvane").toStdString());
    EXPECT_EQ(choice.note, "the runtime folder " + (home.path() + "/missing").toStdString() +
                               " is not a folder; the instance lock is in " + choice.folder +
                               " instead");
    // Nothing made where the session's runtime folder should be.
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/missing"));
}

TEST_F(SingleInstanceTest, ALaterLaunchAsksTheRunningOneToShowItself) {
    const std::string folder = home.path().toStdString() + "/locks";
    SingleInstance first("key", folder);
    int shown = 0;
    first.setActivationHandler([&] { shown += 1; });
    ASSERT_TRUE(first.acquire());
    SingleInstance second("key", folder);
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 5000));
}

// A connection to the show socket that connects and nothing more, as a peer flooding it does:
// non-blocking, so a full queue fails the connect instead of holding the test.
int connectWithoutAsking(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST_F(SingleInstanceTest, AFloodOfConnectionsLeavesTheShowSocketInPlaceAndHeard) {
    const std::string folder = home.path().toStdString() + "/locks";
    SingleInstance first("key", folder);
    int shown = 0;
    first.setActivationHandler([&] { shown += 1; });
    ASSERT_TRUE(first.acquire());
    ASSERT_NE(first.showRequests(), nullptr);
    const std::string socket = SingleInstance::socketPath("key", folder);

    // More connections than the process has descriptors for both ends (at the usual limit of
    // 1,024), none of them asking, each seen by the server before the next.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit usual{std::min<rlim_t>(limit.rlim_max, 1024), limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
    std::vector<int> flood;
    for (int i = 0; i < 900; ++i) {
        if (const int fd = connectWithoutAsking(socket); fd >= 0) {
            flood.push_back(fd);
        }
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(flood.size(), 900u);
    EXPECT_LE(first.showRequests()->connectionCount(), ShowRequestServer::kMaxConnections);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(socket)));
    for (const int fd : flood) {
        ::close(fd);
    }
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.showRequests()->connectionCount() == 0; }));

    SingleInstance later("key", folder);
    EXPECT_FALSE(later.acquire());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 5000));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(socket)));
}

TEST_F(SingleInstanceTest, AConnectionThatDoesNotAskIsClosedOnceIdle) {
    const std::string folder = home.path().toStdString() + "/locks";
    SingleInstance first("key", folder);
    ASSERT_TRUE(first.acquire());
    const int idle = connectWithoutAsking(SingleInstance::socketPath("key", folder));
    ASSERT_GE(idle, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.showRequests()->connectionCount() == 1; }));

    advance(ShowRequestServer::kIdleSeconds / 2);
    EXPECT_EQ(first.showRequests()->connectionCount(), 1);
    advance(ShowRequestServer::kIdleSeconds / 2);
    EXPECT_EQ(first.showRequests()->connectionCount(), 0);
    // The peer finds its connection closed.
    pollfd closed{idle, POLLIN, 0};
    EXPECT_EQ(::poll(&closed, 1, 10000), 1);
    char byte = 0;
    EXPECT_EQ(::recv(idle, &byte, 1, MSG_DONTWAIT), 0);
    ::close(idle);
}

TEST_F(SingleInstanceTest, AnotherUsersLockAndListenerNeitherStopTheStartNorHearItsShow) {
    if (!runsAsRoot()) {
        GTEST_SKIP() << "needs root to make a folder of another user";
    }
    // A session runtime folder that everyone may write (as XDG_RUNTIME_DIR=/tmp would be), in
    // which another user made the program's folder first, with a held lock and a listener.
    const QString shared = home.path() + "/shared";
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(shared.toUtf8().constData(), 01777), 0);
    const QString foreign = shared + "/app.quorvane.Quorvane";
    ASSERT_TRUE(QDir().mkpath(foreign));
    ASSERT_EQ(::chmod(foreign.toUtf8().constData(), 0777), 0);
    ASSERT_EQ(::chown(foreign.toUtf8().constData(), kOtherUser, kOtherUser), 0);
    for (const std::string& taken :
         {SingleInstance::lockFilePath(dataKey(), foreign.toStdString()),
          SingleInstance::lockFilePath(dataKey(), foreign.toStdString()) + ".rmlock"}) {
        QFile file(QString::fromStdString(taken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1\n");
    }
    QLocalServer listener;
    ASSERT_TRUE(listener.listen(
        QString::fromStdString(SingleInstance::socketPath(dataKey(), foreign.toStdString()))));
    int heard = 0;
    QObject::connect(&listener, &QLocalServer::newConnection, [&] { heard += 1; });

    QProcess* first = startProgram(shared);
    const QByteArray output = outputOnceSettled(first);
    ASSERT_TRUE(output.contains("[Startup] preload: done")) << output.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running) << output.toStdString();
    EXPECT_FALSE(output.contains("already running")) << output.toStdString();
    EXPECT_TRUE(
        output.contains((foreign + " belongs to user 65534; the instance lock is in ").toUtf8()))
        << output.toStdString();

    QProcess* second = startProgram(shared);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAll().contains("already running"));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(heard, 0);
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderQtStartsInTheProgramsOwnInsteadOfASharedOne) {
    // Qt's own choice would be /tmp/runtime-<user>, a name another user can take first.
    QProcess* program = startProgram(QString());
    const QByteArray output = outputOnceSettled(program);
    ASSERT_TRUE(output.contains("[Startup] preload: done")) << output.toStdString();
    EXPECT_EQ(program->state(), QProcess::Running) << output.toStdString();
    EXPECT_FALSE(output.contains("QStandardPaths")) << output.toStdString();
}

} // namespace
