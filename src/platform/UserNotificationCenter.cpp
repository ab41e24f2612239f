#include "platform/UserNotificationCenter.h"

#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "platform/SharedInstances.h"

#include <QCryptographicHash>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUuid>
#include <QVariantMap>

#include <atomic>

namespace platform {

namespace {

QString appName() {
    return QStringLiteral("Quorvane");
}

// The address is read now, not once per process as the D-Bus library does for the session bus.
QDBusConnection sessionBus(const QString& name) {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    return address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                             : QDBusConnection::connectToBus(address, name);
}

} // namespace

UserNotificationCenter& UserNotificationCenter::current() {
    return SharedInstances::get<UserNotificationCenter>();
}

UserNotificationCenter::UserNotificationCenter()
    : connectionName_(QStringLiteral("quorvane-notifications-") +
                      QUuid::createUuid().toString(QUuid::WithoutBraces))
    , connection_(sessionBus(connectionName_)) {
    if (!connection_.isConnected()) {
        return;
    }
    connection_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
    connection_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                        SLOT(onNotificationClosed(uint, uint)));
}

UserNotificationCenter::~UserNotificationCenter() {
    QDBusConnection::disconnectFromBus(connectionName_);
}

QString UserNotificationCenter::launcherEntryUri() {
    return QStringLiteral("application://") + QString::fromLatin1(kMainBundleIdentifier) +
           QStringLiteral(".desktop");
}

QString UserNotificationCenter::launcherEntryPath() {
    // Any object path of our own; docks match the entry by its URI.
    return QStringLiteral("/com/canonical/unity/launcherentry/") +
           QString::fromLatin1(
               QCryptographicHash::hash(launcherEntryUri().toUtf8(), QCryptographicHash::Md5)
                   .toHex());
}

bool UserNotificationCenter::serverUsable() const {
    return connection_.isConnected() && serverAnswered_.value_or(true);
}

void UserNotificationCenter::requestAuthorization(AuthorizationCompletion completion) {
    if (!connection_.isConnected()) {
        serverAnswered_ = false;
        const std::string error =
            "no session bus: " + connection_.lastError().message().toStdString();
        dispatch::MainQueue::async([completion, error] {
            if (completion) {
                completion(false, error);
            }
        });
        return;
    }
    const auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                     QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, completion](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QStringList> reply = *finished;
                if (reply.isError()) {
                    serverAnswered_ = false;
                    if (completion) {
                        completion(false, "no notification server: " +
                                              reply.error().message().toStdString());
                    }
                    return;
                }
                serverAnswered_ = true;
                bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
                if (completion) {
                    completion(true, std::nullopt);
                }
            });
}

void UserNotificationCenter::setBadgeCount(int count, Completion completion) {
    if (!connection_.isConnected()) {
        return;
    }
    auto signal = QDBusMessage::createSignal(launcherEntryPath(), kLauncherEntryInterface,
                                             QStringLiteral("Update"));
    signal << launcherEntryUri()
           << QVariantMap{{QStringLiteral("count"), QVariant::fromValue<qint64>(count)},
                          {QStringLiteral("count-visible"), count > 0}};
    const bool sent = connection_.send(signal);
    if (completion) {
        completion(sent ? std::nullopt
                        : std::optional<std::string>("the launcher entry could not be sent"));
    }
}

void UserNotificationCenter::add(const std::string& identifier,
                                 const UNNotificationContent& content, Completion completion) {
    if (!serverUsable()) {
        return;
    }
    QString body = QString::fromStdString(content.body);
    // Until the server has said otherwise it may read markup: a body is never taken for it.
    if (bodyMarkup_ || !serverAnswered_) {
        body = body.toHtmlEscaped();
    }
    uint32_t replaces = 0;
    for (const auto& [id, shown] : identifiers_) {
        if (shown == identifier) {
            replaces = id;
        }
    }
    QVariantMap hints{
        {QStringLiteral("desktop-entry"), QString::fromLatin1(kMainBundleIdentifier)}};
    if (content.defaultSound) {
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    }
    auto call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << appName() << replaces << QString() << QString::fromStdString(content.title) << body
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints
         << static_cast<int32_t>(-1);
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier, completion](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    if (completion) {
                        completion(reply.error().message().toStdString());
                    }
                    return;
                }
                identifiers_[reply.value()] = identifier;
                if (completion) {
                    completion(std::nullopt);
                }
            });
}

void UserNotificationCenter::setResponseHandler(
    std::function<void(const std::string& identifier)> handler) {
    responseHandler_ = std::move(handler);
}

void UserNotificationCenter::onActionInvoked(uint notificationId, const QString& actionKey) {
    const auto it = identifiers_.find(notificationId);
    // Other programs' notifications share the signal; only ours are known here.
    if (it == identifiers_.end() || actionKey != QStringLiteral("default")) {
        return;
    }
    if (responseHandler_) {
        responseHandler_(it->second);
    }
}

void UserNotificationCenter::onNotificationClosed(uint notificationId, uint /*reason*/) {
    identifiers_.erase(notificationId);
}

} // namespace platform
