#include "app/SingleInstance.h"

#include "Utilities/ApplicationIdentity.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

#include <cstdio>

namespace {

// One socket per lock folder, so a test's own folder never meets the user's program.
QString socketName(const std::string& directory) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(directory), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return QString(kBundleIdentifier) + "-" + QString::fromLatin1(hash);
}

} // namespace

SingleInstance::SingleInstance(const std::string& directory)
    : directory_(directory) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
    if (directory_.empty()) {
        std::fprintf(stderr, "Quorvane: no application-support folder; not checking for "
                             "another running instance\n");
        return true;
    }
    const QString folder = QString::fromStdString(directory_);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr,
                     "Quorvane: cannot create %s; not checking for another running "
                     "instance\n",
                     directory_.c_str());
        return true;
    }
    lock_ = std::make_unique<QLockFile>(folder + "/" + kLockFileName);
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError) {
            askRunningInstanceToShow();
            lock_.reset();
            return false;
        }
        std::fprintf(stderr, "Quorvane: cannot write the instance lock in %s; going on\n",
                     directory_.c_str());
        lock_.reset();
        return true;
    }
    listen();
    return true;
}

void SingleInstance::listen() {
    const QString name = socketName(directory_);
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
    socket.connectToServer(socketName(directory_));
    if (socket.waitForConnected(1000)) {
        socket.write("show\n");
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
    }
}
