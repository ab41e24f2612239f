// The appearance tracker's questions to the session bus when nobody answers them: a portal that
// takes the call and never replies, and a bus daemon that has stopped. The tracker asks on
// every window show on the main thread, so each question gives up after a short wait and the
// style falls back to the automatic one.

#include "support/PrivateSessionBus.h"
#include "support/QuorvaneTest.h"

#include "Managers/AppearanceSettingsSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <csignal>

#include <signal.h>

namespace quorvane::testing {

// Owns the portal's name and takes every settings question without ever answering it.
class SilentPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    int questions = 0;

public slots:
    QDBusVariant ReadOne(const QString& /*nameSpace*/, const QString& /*key*/,
                         const QDBusMessage& message) {
        ++questions;
        message.setDelayedReply(true);
        return {};
    }
};

namespace {

// Far below the bus's own default of 25 s, far above the tracker's own limit.
constexpr qint64 kMuchLessThanTheBusDefaultMs = 5000;

class AppearancePortalBusTest : public QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        if (!bus_.start()) {
            GTEST_SKIP() << bus_.error().toStdString();
        }
        // The tracker's connection is made now, while the bus still answers.
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "the process made its session-bus connection earlier, to another bus: run each "
               "test in a process of its own, as CTest does";
    }
    void TearDown() override {
        if (stopped_) {
            ::kill(static_cast<pid_t>(bus_.processId()), SIGCONT);
        }
        portal_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("silent-portal"));
        QuorvaneTest::TearDown();
    }

    // What the tracker reads for the style, and how long it took.
    std::pair<std::optional<std::string>, qint64> readStyle() {
        PortalAppearanceSettings settings;
        QElapsedTimer clock;
        clock.start();
        auto style = settings.stringForKey(kIconAppearanceThemeKey);
        return {style, clock.elapsed()};
    }

    PrivateSessionBus bus_;
    std::unique_ptr<QDBusConnection> portal_;
    SilentPortal silent_;
    bool stopped_ = false;
};

TEST_F(AppearancePortalBusTest, APortalThatNeverAnswersCostsOnlyAShortWait) {
    portal_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(bus_.address(), QStringLiteral("silent-portal")));
    ASSERT_TRUE(portal_->isConnected());
    ASSERT_TRUE(portal_->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &silent_,
                                        QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portal_->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    const auto [style, elapsed] = readStyle();
    EXPECT_EQ(style, "RegularAutomatic");
    EXPECT_LT(elapsed, kMuchLessThanTheBusDefaultMs);
    // The question did reach the portal (it arrives once the blocked caller lets events run):
    // the wait above was the tracker giving up, not a call that was never made.
    EXPECT_TRUE(processEventsUntil([&] { return silent_.questions == 1; }));
}

TEST_F(AppearancePortalBusTest, ABusThatHasStoppedCostsOnlyAShortWait) {
    ASSERT_EQ(::kill(static_cast<pid_t>(bus_.processId()), SIGSTOP), 0);
    stopped_ = true;
    const auto [style, elapsed] = readStyle();
    EXPECT_EQ(style, "RegularAutomatic");
    EXPECT_LT(elapsed, kMuchLessThanTheBusDefaultMs);
}

} // namespace
} // namespace quorvane::testing

#include "AppearancePortalBusTest.moc"
