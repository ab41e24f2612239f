#include "app/SingleInstance.h"

#include "BrowserBridge/SocketLocation.h"
#include "Utilities/ApplicationIdentity.h"
#include "app/ShowRequestServer.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalSocket>

#include <cstdio>

#include <unistd.h>

namespace {

QString keyHash(const std::string& key) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha1)
            .toHex()
            .left(16));
}

// In one line, before the log is open: a start of a second program is decided here.
void say(const std::string& line) {
    std::fprintf(stderr, "Quorvane: %s\n", line.c_str());
}

} // namespace

SingleInstance::SingleInstance(const std::string& key, const std::string& lockDirectory)
    : key_(key)
    , lockDirectory_(lockDirectory) {}

SingleInstance::~SingleInstance() = default;

std::string SingleInstance::defaultLockDirectory() {
    const LockDirectoryChoice choice =
        chooseLockDirectory(bridge::runtimeFolders(), bridge::fallbackRuntimeFolder());
    if (!choice.note.empty()) {
        say(choice.note);
    }
    return choice.folder;
}

SingleInstance::LockDirectoryChoice
SingleInstance::chooseLockDirectory(const std::vector<std::string>& runtimeFolders,
                                    const std::string& sharedFallback) {
    std::string passedOver;
    for (const auto& runtime : runtimeFolders) {
        const std::string folder = runtime + "/" + kBundleIdentifier;
        std::string why;
        if (runtime == sharedFallback) {
            why = bridge::preparePrivateFolder(runtime);
        } else if (!QFileInfo(QString::fromStdString(runtime)).isDir()) {
            // Nothing to make it in; a runtime folder is the session's to make.
            why = "the runtime folder " + runtime + " is not a folder";
        }
        if (why.empty()) {
            why = bridge::preparePrivateFolder(folder);
        }
        if (why.empty()) {
            return {folder, passedOver.empty()
                                ? std::string()
                                : passedOver + "; the instance lock is in " + folder + " instead"};
        }
        if (passedOver.empty()) {
            passedOver = why;
        }
    }
    return {std::string(), (passedOver.empty() ? std::string("no runtime folder") : passedOver) +
                               "; starting without checking for another running instance"};
}

std::string SingleInstance::lockFilePath(const std::string& key, const std::string& lockDirectory) {
    return lockDirectory + "/instance-" + keyHash(key).toStdString() + ".lock";
}

std::string SingleInstance::socketPath(const std::string& key, const std::string& lockDirectory) {
    return lockDirectory + "/instance-" + keyHash(key).toStdString() + ".sock";
}

bool SingleInstance::acquire() {
    if (lockDirectory_.empty()) {
        return true;
    }
    // Checked again at this use: the folder may have changed since it was chosen.
    if (const std::string why = bridge::preparePrivateFolder(lockDirectory_); !why.empty()) {
        say(why + "; starting without checking for another running instance");
        return true;
    }
    lock_ = std::make_unique<QLockFile>(QString::fromStdString(lockFilePath(key_, lockDirectory_)));
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError) {
            askRunningInstanceToShow();
            lock_.reset();
            return false;
        }
        say("cannot write the instance lock in " + lockDirectory_ + "; going on");
        lock_.reset();
        return true;
    }
    listen();
    return true;
}

void SingleInstance::listen() {
    const std::string path = socketPath(key_, lockDirectory_);
    if (!bridge::fitsSocketAddress(path)) {
        say(path + " is too long for a socket address; a later launch cannot ask this one to "
                   "show itself");
        return;
    }
    // Holding the lock means any socket of that name was left by a process that died.
    ::unlink(path.c_str());
    server_ = std::make_unique<ShowRequestServer>([this] {
        if (onActivation_) {
            onActivation_();
        }
    });
    if (const std::string why = server_->listen(path); !why.empty()) {
        say("cannot listen at " + path + " (" + why +
            "); a later launch cannot ask this one to show itself");
        server_.reset();
    }
}

void SingleInstance::askRunningInstanceToShow() {
    const std::string path = socketPath(key_, lockDirectory_);
    if (bridge::socketFolderTrust(path) != bridge::SocketFolderTrust::trusted) {
        return;
    }
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path));
    if (socket.waitForConnected(1000)) {
        socket.write("show\n");
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
    }
}
