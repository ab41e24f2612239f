// The message centre's system notifications and launcher badge on a private session bus, with a
// small notification server of the test's own on a second connection.

#include "support/MessageFeedWriter.h"
#include "support/PrivateSessionBus.h"
#include "support/QuorvaneTest.h"

#include "ViewModels/MessageDisplay.h"
#include "ViewModels/NotificationsViewModel.h"
#include "platform/UserNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace quorvane::testing {

// What a notification server does, as far as the program uses it.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One Notify call as it arrived. replaces is 0 when the caller asked for a new notification.
    struct Shown {
        uint id;
        uint replaces;
        QString summary;
        QString body;
        QStringList actions;
    };
    std::vector<Shown> shown;
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup"),
                             QStringLiteral("actions")};

public slots:
    // QtDBus exports slots under their C++ names and signatures, so these have to match the
    // methods of the D-Bus interface exactly.
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& /*appName*/, uint replacesId, const QString& /*appIcon*/,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& /*hints*/, int /*expireTimeout*/) {
        // A replacement keeps its id, as the protocol asks. New ids start at 100 and grow with the
        // calls received: 100 for the first, 101 for the second. They are never 0, which means
        // "replaces nothing" in a request.
        const uint id = replacesId != 0 ? replacesId : static_cast<uint>(shown.size() + 100);
        shown.push_back({id, replacesId, summary, body, actions});
        return id;
    }
    void CloseNotification(uint /*id*/) {}
    // QtDBus sends the return value as the first reply value and the reference parameters as the
    // ones after it.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
};

// Listens for the launcher-entry signal.
class LauncherEntryListener : public QObject {
    Q_OBJECT
public:
    struct Update {
        QString uri;
        QVariantMap properties;
    };
    std::vector<Update> updates;

public slots:
    void onUpdate(const QString& uri, const QVariantMap& properties) {
        updates.push_back({uri, properties});
    }
};

namespace {

class SystemNotificationsTest : public QuorvaneTest {
protected:
    // Without a bus the test is skipped, not failed. TearDown() still runs then, with server_
    // null.
    void SetUp() override {
        QuorvaneTest::SetUp();
        if (!bus_.start()) {
            GTEST_SKIP() << bus_.error().toStdString();
        }
        // A connection under its own name is a separate peer on the bus, so the program's calls
        // and signals really travel between two clients.
        server_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus_.address(), QStringLiteral("fake-server")));
        ASSERT_TRUE(server_->isConnected());
        // Empty service and path accept the signal from whoever sends it. This is done before a
        // test creates the model, so its first badge update is not missed.
        ASSERT_TRUE(server_->connect(
            QString(), QString(), platform::UserNotificationCenter::kLauncherEntryInterface,
            QStringLiteral("Update"), &listener_, SLOT(onUpdate(QString, QVariantMap))));
    }
    void TearDown() override {
        QuorvaneTest::TearDown();
        // The handle and the registered name both keep the connection open, so the handle is
        // dropped before the name is released.
        server_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
    }

    void startServer() {
        // The object comes before the service name: whoever sees the name appear can call it at
        // once and find it answering.
        ASSERT_TRUE(server_->registerObject(platform::UserNotificationCenter::kPath, &fake_,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server_->registerService(platform::UserNotificationCenter::kService));
    }

    // Declared first and therefore destroyed last, after the connection and the objects used on
    // it.
    PrivateSessionBus bus_;
    std::unique_ptr<QDBusConnection> server_;
    FakeNotificationServer fake_;
    LauncherEntryListener listener_;
};

TEST_F(SystemNotificationsTest, ANewMessageIsShownEscapedTheBadgeCountsItAndAClickNamesIt) {
    startServer();
    auto& model = NotificationsViewModel::shared();
    std::vector<std::string> clicked;
    platform::UserNotificationCenter::current().setResponseHandler(
        [&clicked](const std::string& id) { clicked.push_back(id); });
    // The model announces a count of 0 when it starts. Waiting for that update keeps it apart from
    // the one the new message causes.
    ASSERT_TRUE(processEventsUntil([&] { return !listener_.updates.empty(); }));
    runUntilIdle();
    EXPECT_EQ(listener_.updates.back().properties.value("count").toLongLong(), 0);
    EXPECT_FALSE(listener_.updates.back().properties.value("count-visible").toBool());

    // The preview drops the p tags and decodes the entities to "<b>Big</b> news & more". For a
    // server with "body-markup" that text is escaped again, so the user reads the signs instead of
    // seeing bold type.
    writeFeedMessage(
        {"news-1", 1, "2026-12-01T10:00:00Z", "<p>&lt;b&gt;Big&lt;/b&gt; news &amp; more</p>"});
    rescanFeed();
    runUntilIdle();
    ASSERT_TRUE(processEventsUntil([&] { return !fake_.shown.empty(); }));
    // The badge signal and the Notify call are separate messages, so each is waited for on its
    // own.
    ASSERT_TRUE(processEventsUntil(
        [&] { return listener_.updates.back().properties.value("count").toLongLong() == 1; }));

    ASSERT_EQ(fake_.shown.size(), 1u);
    EXPECT_EQ(fake_.shown[0].summary, "System Announcement");
    EXPECT_EQ(fake_.shown[0].body, "&lt;b&gt;Big&lt;/b&gt; news &amp; more")
        << "a server that reads markup gets the text escaped";
    // "default" is the action key a server sends back when the notification itself is clicked.
    EXPECT_TRUE(fake_.shown[0].actions.contains("default"));
    EXPECT_EQ(listener_.updates.back().uri, platform::UserNotificationCenter::launcherEntryUri());
    EXPECT_TRUE(listener_.updates.back().properties.value("count-visible").toBool());
    EXPECT_TRUE(log().contains("UNUserNotificationCenter badge set successfully"));

    // A click signalled by a program that is not the notification server is not believed.
    {
        auto intruder = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("intruder"));
        auto forged = QDBusMessage::createSignal(platform::UserNotificationCenter::kPath,
                                                 platform::UserNotificationCenter::kInterface,
                                                 QStringLiteral("ActionInvoked"));
        // The id and key are the right ones, so the sender is all that sets this signal apart from
        // the real click below.
        forged << fake_.shown[0].id << QStringLiteral("default");
        ASSERT_TRUE(intruder.send(forged));
        // A round trip: the bus has routed the forged click before the real one is sent.
        intruder.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    }
    // Comes after the block, once the intruder handle is gone, so that releasing the name can
    // close the connection.
    QDBusConnection::disconnectFromBus(QStringLiteral("intruder"));
    auto click = QDBusMessage::createSignal(platform::UserNotificationCenter::kPath,
                                            platform::UserNotificationCenter::kInterface,
                                            QStringLiteral("ActionInvoked"));
    click << fake_.shown[0].id << QStringLiteral("default");
    server_->send(click);
    ASSERT_TRUE(processEventsUntil([&] { return !clicked.empty(); }));
    EXPECT_EQ(clicked, (std::vector<std::string>{"news-1"}));
    // A click reports the id to the handler but does not mark the message seen.
    EXPECT_EQ(model.unseenCount(), 1);
}

TEST_F(SystemNotificationsTest, AServerWithoutMarkupGetsThePlainText) {
    // Set before the server appears, so the program's first question already gets this answer.
    fake_.capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
    startServer();
    NotificationsViewModel::shared();
    ASSERT_TRUE(processEventsUntil([&] { return !listener_.updates.empty(); }));
    // Until the server has said that it reads no markup, bodies are escaped as the safe default.
    ASSERT_TRUE(processEventsUntil(
        [] { return platform::UserNotificationCenter::current().hasServerAnswer(); }));
    // The tags are stripped and the lone "&", which starts no known entity, stays. Without markup
    // the text goes out as it is; escaped, it would read "&amp;".
    writeFeedMessage({"m", 0, "2026-12-01T10:00:00Z", "a <b>bold</b> & plain"});
    rescanFeed();
    runUntilIdle();
    ASSERT_TRUE(processEventsUntil([&] { return !fake_.shown.empty(); }));
    EXPECT_EQ(fake_.shown[0].summary, "Version Update Available");
    EXPECT_EQ(fake_.shown[0].body, "a bold & plain");
}

TEST_F(SystemNotificationsTest, ALongBodyIsCutForTheNotification) {
    startServer();
    NotificationsViewModel::shared();
    ASSERT_TRUE(processEventsUntil([&] { return !listener_.updates.empty(); }));
    // 100000 words of five characters make 500000, far beyond the cut. The body sent is the short
    // preview: kShortPreviewLength characters and an ellipsis.
    const std::string words = QStringLiteral("word ").repeated(100000).toStdString();
    writeFeedMessage({"long", 1, "2026-12-01T10:00:00Z", "<p>" + words + "</p>"});
    rescanFeed();
    runUntilIdle();
    ASSERT_TRUE(processEventsUntil([&] { return !fake_.shown.empty(); }));
    EXPECT_EQ(fake_.shown[0].body,
              QStringLiteral("word ").repeated(MessageDisplay::kShortPreviewLength / 5) +
                  QStringLiteral("\u2026"));
}

TEST_F(SystemNotificationsTest, ABusWithoutNotificationServerCostsOneLogLine) {
    // The bus runs, but startServer() is not called, so nobody owns the notification service name.
    NotificationsViewModel::shared();
    ASSERT_TRUE(processEventsUntil(
        [&] { return log().contains("Failed to request notification permissions"); }));
    // A message that arrives after the failed request must add no second failure line. The badge
    // reports no error either, since it goes out as a signal and needs no server. The "Showing"
    // line is written even though nothing can appear on screen.
    writeFeedMessage({"m"});
    rescanFeed();
    runUntilIdle();
    EXPECT_EQ(log().count("Failed to request notification permissions"), 1);
    EXPECT_FALSE(log().contains("Failed to show notification"));
    EXPECT_FALSE(log().contains("Failed to set badge count"));
    EXPECT_TRUE(log().contains("Showing system notification for: System Announcement"));
}

} // namespace
} // namespace quorvane::testing

#include "SystemNotificationsTest.moc"
