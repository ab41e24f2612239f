#pragma once

// System notifications and the launcher badge, over the session bus: notifications through the
// freedesktop notification service ("org.freedesktop.Notifications"), the badge through the
// launcher-entry signal that docks and panels read ("com.canonical.Unity.LauncherEntry").
//
// Each notification carries the caller's identifier; when the user activates one (its default
// action) the response handler gets that identifier, on the main thread. Without a session bus
// or a notification server, authorisation reports the error once and later requests go
// nowhere, quietly (their completions are not called), as when the user refused them.
//
// The bus is read when the centre is created (DBUS_SESSION_BUS_ADDRESS), on a connection of its
// own. Main thread only; completions run on the main thread.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace platform {

struct UNNotificationContent {
    std::string title;
    // Plain text: escaped before it goes to a server that reads markup.
    std::string body;
    bool defaultSound = true;
    std::optional<int> badge;
};

class UserNotificationCenter : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const std::optional<std::string>& error)>;
    using AuthorizationCompletion =
        std::function<void(bool granted, const std::optional<std::string>& error)>;

    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    static constexpr const char* kLauncherEntryInterface = "com.canonical.Unity.LauncherEntry";

    static UserNotificationCenter& current();
    UserNotificationCenter();
    ~UserNotificationCenter() override;

    // Asks the notification server what it supports; granted when one answers.
    void requestAuthorization(AuthorizationCompletion completion);
    // The launcher badge; 0 hides it.
    void setBadgeCount(int count, Completion completion);
    // Shows a notification now. A notification with the identifier of one still on screen
    // replaces it.
    void add(const std::string& identifier, const UNNotificationContent& content,
             Completion completion);
    void setResponseHandler(std::function<void(const std::string& identifier)> handler);

    bool hasBus() const { return connection_.isConnected(); }
    // Whether the server has said if it exists and reads markup; until then bodies are escaped.
    bool hasServerAnswer() const { return serverAnswered_.has_value(); }
    // The application URI of the launcher entry ("application://<desktop file>").
    static QString launcherEntryUri();
    static QString launcherEntryPath();

private slots:
    void onActionInvoked(uint notificationId, const QString& actionKey);
    void onNotificationClosed(uint notificationId, uint reason);

private:
    bool serverUsable() const;

    QString connectionName_;
    QDBusConnection connection_;
    // Known after the first answer of the server: whether it exists and reads markup.
    std::optional<bool> serverAnswered_;
    bool bodyMarkup_ = false;
    std::map<uint32_t, std::string> identifiers_;
    std::function<void(const std::string&)> responseHandler_;
};

} // namespace platform
