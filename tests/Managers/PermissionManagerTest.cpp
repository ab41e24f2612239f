#include "Managers/PermissionManager.h"

#include "platform/SharedInstances.h"
#include "platform/URLOpener.h"
#include "platform/sim/SimulatedDesktop.h"
#include "support/QuorvaneTest.h"

#include <QSignalSpy>

namespace {

using platform::sim::SimulatedDesktop;

class PermissionManagerTest : public quorvane::testing::QuorvaneTest {
protected:
    static void grant(bool accessibility, bool screenRecording) {
        SimulatedDesktop::shared().setAccessibilityTrusted(accessibility);
        SimulatedDesktop::shared().setScreenRecordingAllowed(screenRecording);
    }
};

TEST_F(PermissionManagerTest, CreationReadsBothPermissionsAndStartsNoMonitor) {
    struct Case {
        bool accessibility;
        bool screenRecording;
    };
    for (const Case c :
         {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        platform::SharedInstances::resetAll();
        grant(c.accessibility, c.screenRecording);
        auto& manager = PermissionManager::shared();
        EXPECT_EQ(manager.accessibilityGranted(), c.accessibility);
        EXPECT_EQ(manager.screenRecordingGranted(), c.screenRecording);
        EXPECT_EQ(manager.allPermissionsGranted(), c.accessibility && c.screenRecording);
        EXPECT_FALSE(manager.isMonitoring("accessibility"));
        EXPECT_FALSE(manager.isMonitoring("screenRecording"));
    }
}

TEST_F(PermissionManagerTest, AccessibilityIsMonitoredFirstAndScreenRecordingOnlyAfterIt) {
    grant(false, false);
    auto& manager = PermissionManager::shared();
    QSignalSpy accessibilityChanges(&manager, &PermissionManager::accessibilityGrantedChanged);

    manager.requestPermissions();
    manager.requestPermissions();
    EXPECT_TRUE(manager.isMonitoring("accessibility"));
    EXPECT_FALSE(manager.isMonitoring("screenRecording"));
    EXPECT_FALSE(manager.hasRequestedScreenRecording());

    SimulatedDesktop::shared().setAccessibilityTrusted(true);
    advance(PermissionManager::kPollInterval - 0.1);
    EXPECT_FALSE(manager.accessibilityGranted()) << "polled only every 3 s";
    advance(0.1);
    EXPECT_TRUE(manager.accessibilityGranted());
    EXPECT_EQ(accessibilityChanges.count(), 1);
    EXPECT_FALSE(manager.isMonitoring("accessibility"));
    EXPECT_FALSE(manager.isMonitoring("screenRecording")) << "needs a further request";

    manager.requestPermissions();
    EXPECT_TRUE(manager.hasRequestedScreenRecording());
    EXPECT_TRUE(manager.isMonitoring("screenRecording"));
    SimulatedDesktop::shared().setScreenRecordingAllowed(true);
    advance(PermissionManager::kPollInterval);
    EXPECT_TRUE(manager.allPermissionsGranted());
    EXPECT_FALSE(manager.isMonitoring("screenRecording"));
}

TEST_F(PermissionManagerTest, ScreenRecordingIsAskedForOnceAndMonitorKeepsPollingUntilGranted) {
    grant(true, false);
    auto& manager = PermissionManager::shared();
    manager.requestPermissions();
    EXPECT_TRUE(manager.isMonitoring("screenRecording"));
    advance(PermissionManager::kPollInterval * 3);
    EXPECT_TRUE(manager.isMonitoring("screenRecording")) << "a missing permission keeps polling";

    // A request after the one system request starts nothing new, even with the monitor gone.
    SimulatedDesktop::shared().setScreenRecordingAllowed(true);
    advance(PermissionManager::kPollInterval);
    SimulatedDesktop::shared().setScreenRecordingAllowed(false);
    manager.requestPermissions();
    EXPECT_FALSE(manager.screenRecordingGranted()) << "the request refreshes the flags";
    EXPECT_FALSE(manager.isMonitoring("screenRecording"));
}

TEST_F(PermissionManagerTest, RefreshNotifiesOnlyRealChanges) {
    auto& manager = PermissionManager::shared();
    QSignalSpy accessibility(&manager, &PermissionManager::accessibilityGrantedChanged);
    QSignalSpy screen(&manager, &PermissionManager::screenRecordingGrantedChanged);
    manager.refresh();
    EXPECT_EQ(accessibility.count() + screen.count(), 0);
    SimulatedDesktop::shared().setAccessibilityTrusted(false);
    manager.refresh();
    manager.refresh();
    EXPECT_EQ(accessibility.count(), 1);
    EXPECT_EQ(screen.count(), 0);
}

TEST_F(PermissionManagerTest, SettingsActionsOpenOurHelpPages) {
    std::vector<QUrl> opened;
    platform::URLOpener::setHandler([&](const QUrl& url) { opened.push_back(url); });
    PermissionManager::shared().openAccessibilitySettings();
    PermissionManager::shared().openScreenCaptureSettings();
    ASSERT_EQ(opened.size(), 2U);
    EXPECT_EQ(opened[0].fragment(), "accessibility");
    EXPECT_EQ(opened[1].fragment(), "screen-recording");
    EXPECT_EQ(opened[0].path(), "/help/permissions");
}

TEST_F(PermissionManagerTest, AFiringAfterTheManagerIsGoneDoesNothing) {
    grant(false, false);
    PermissionManager::shared().requestPermissions();
    platform::SharedInstances::resetAll();
    advance(PermissionManager::kPollInterval * 2);
    EXPECT_FALSE(platform::SharedInstances::exists<PermissionManager>());
}

} // namespace
