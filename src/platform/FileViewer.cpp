#include "platform/FileViewer.h"

#include "platform/URLOpener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace platform {

namespace {

// The address is read now, not once per process as the D-Bus library does for the session bus.
QDBusConnection fileViewerBus() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("quorvane-file-viewer"));
    }
    return QDBusConnection::connectToBus(address,
                                         QStringLiteral("quorvane-file-viewer ") + address);
}

void openFolderInstead(const QUrl& folder, const QString& why) {
    qInfo("Revealing a file: %s; opening its folder instead", qUtf8Printable(why));
    URLOpener::open(folder);
}

} // namespace

void FileViewer::activateSelecting(const QString& filePath,
                                   std::function<void(bool selected)> finished) {
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(filePath).absolutePath());
    QDBusConnection bus = fileViewerBus();
    if (!bus.isConnected()) {
        openFolderInstead(folder, QStringLiteral("there is no session bus"));
        if (finished) {
            finished(false);
        }
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
    // A call that was sent is not yet one that was taken: only the reply tells.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReplyTimeoutMilliseconds));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [folder, finished = std::move(finished)](QDBusPendingCallWatcher* answer) {
                         const bool selected = !answer->isError();
                         if (!selected) {
                             openFolderInstead(folder,
                                               QStringLiteral("no file manager answered (") +
                                                   answer->error().message() + ')');
                         }
                         answer->deleteLater();
                         if (finished) {
                             finished(selected);
                         }
                     });
}

} // namespace platform
