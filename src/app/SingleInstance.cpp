#include "app/SingleInstance.h"

#include "Utilities/ApplicationIdentity.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include <cstdio>

namespace {

QString keyHash(const std::string& key) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha1)
            .toHex()
            .left(16));
}

// One socket per instance key, so a test's own folder never meets the user's program.
QString socketName(const std::string& key) {
    return QString(kBundleIdentifier) + "-" + keyHash(key);
}

} // namespace

SingleInstance::SingleInstance(const std::string& key, const std::string& lockDirectory)
    : key_(key)
    , lockDirectory_(lockDirectory) {}

SingleInstance::~SingleInstance() = default;

std::string SingleInstance::defaultLockDirectory() {
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return runtime.toStdString();
    }
    return QDir::tempPath().toStdString();
}

std::string SingleInstance::lockFilePath(const std::string& key, const std::string& lockDirectory) {
    return (QString::fromStdString(lockDirectory) + "/" + kBundleIdentifier + "-" + keyHash(key) +
            ".lock")
        .toStdString();
}

bool SingleInstance::acquire() {
    const QString folder = QString::fromStdString(lockDirectory_);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr,
                     "Quorvane: cannot create %s; not checking for another running "
                     "instance\n",
                     lockDirectory_.c_str());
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
        std::fprintf(stderr, "Quorvane: cannot write the instance lock in %s; going on\n",
                     lockDirectory_.c_str());
        lock_.reset();
        return true;
    }
    listen();
    return true;
}

void SingleInstance::listen() {
    const QString name = socketName(key_);
    // Holding the lock means any socket of that name was left by a process that died.
    QLocalServer::removeServer(name);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        server_.reset();
        return;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                const QByteArray request = peer->readAll();
                peer->disconnectFromServer();
                peer->deleteLater();
                if (request.startsWith("show") && onActivation_) {
                    onActivation_();
                }
            });
        }
    });
}

void SingleInstance::askRunningInstanceToShow() {
    QLocalSocket socket;
    socket.connectToServer(socketName(key_));
    if (socket.waitForConnected(1000)) {
        socket.write("show\n");
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
    }
}
