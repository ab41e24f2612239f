#include "WindowTrackingTest.h"

#include "Utilities/ApplicationIdentity.h"
#include "platform/SharedInstances.h"
#include "qvncore/FeatureFlags.h"

#include <gmock/gmock.h>

namespace quorvane::testing {
namespace {

namespace names = qvnshared::notifications;
using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using platform::sim::SimApplication;
using platform::sim::SimWindow;
using qvnshared::Rect;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class ShareableContentTest : public WindowTrackingTest {
protected:
    // Windows that were open before the program started: no notification reaches the model.
    static uint32_t preexisting(int32_t pid, CGRect frame, const std::string& title = "Doc",
                                uint32_t number = 0) {
        SimWindow window(number, title, frame);
        const uint32_t added = desktop().addWindow(pid, window);
        runUntilIdle();
        return added;
    }

    static std::vector<uint32_t> registeredWindows() {
        std::vector<uint32_t> out;
        for (uint64_t key : WinInfo::getAllKeys()) {
            out.push_back(static_cast<uint32_t>(key));
        }
        return out;
    }
};

TEST_F(ShareableContentTest, RegistersApplicationsWindowsAndTheirOwnPanels) {
    desktop().addApplication({501, "com.example.editor", "Editor"});
    desktop().addApplication({502, "com.example.mail", "Mail"});
    const uint32_t doc = preexisting(501, CGRect(10.5, 20, 300, 200), "Doc");
    const uint32_t inbox = preexisting(502, CGRect(400, 20, 500, 400), "Inbox");

    EXPECT_EQ(scan(), "");

    EXPECT_THAT(registeredWindows(), UnorderedElementsAre(doc, inbox));
    EXPECT_EQ(WinInfo::getTitle(inbox), "Inbox");
    EXPECT_EQ(WinInfo::getRect(doc), CGRect(10.5, 20, 300, 200));
    EXPECT_EQ(WinInfo::getWinInfo(doc).bundle, "com.example.editor");
    EXPECT_EQ(PanInfo::getWindowRect(ownPanel(doc)), Rect(10, 20, 301, 200));
    EXPECT_FALSE(PanInfo::isVisible(ownPanel(doc)));
    EXPECT_TRUE(AppInfo::doesExist(501));
    EXPECT_TRUE(AppInfo::doesExist(502));
    // Both applications are observed from now on.
    const uint32_t later = open(502, CGRect(0, 0, 200, 200));
    EXPECT_TRUE(WinInfo::doesExist(later));
    EXPECT_THAT(bus().names(),
                ElementsAre(names::appCreatedNotification, names::appCreatedNotification,
                            names::windowsHaveChangedNotification, names::windowCreatedNotification,
                            names::windowCreatedNotification));
    // The scan's own announcement names no window.
    EXPECT_FALSE(bus().posts[3].userInfo.contains("window"));
}

TEST_F(ShareableContentTest, LeavesOutWindowsThatAreNotOrdinaryWindowsOfOtherApplications) {
    desktop().addApplication({501, "com.example.editor", "Editor"});
    desktop().addApplication({600, kBundleIdentifier, "Quorvane"});
    desktop().addApplication({601, std::nullopt, "Helper"});
    desktop().addApplication({602, "com.example.daemon", std::nullopt});
    const uint32_t ordinary = preexisting(501, CGRect(0, 0, 300, 200));
    preexisting(600, CGRect(0, 0, 300, 200));
    preexisting(601, CGRect(0, 0, 300, 200));
    preexisting(602, CGRect(0, 0, 300, 200));
    const uint32_t menu = preexisting(501, CGRect(0, 0, 300, 20));
    desktop().setLayer(menu, 24);
    preexisting(501, CGRect(0, 0, 0, 200));
    preexisting(501, CGRect(0, 0, 300, 0));
    desktop().addOwnerlessWindow(SimWindow(0, "Menubar", CGRect(0, 0, 1440, 24)));

    EXPECT_EQ(scan(), "");

    EXPECT_THAT(registeredWindows(), ElementsAre(ordinary));
    EXPECT_FALSE(AppInfo::doesExist(600));
    EXPECT_FALSE(AppInfo::doesExist(601));
    EXPECT_FALSE(AppInfo::doesExist(602));
}

TEST_F(ShareableContentTest, AnnouncesTheApplicationOnceForEveryWindowThatPassesTheOwnerChecks) {
    desktop().addApplication({501, "com.example.editor", "Editor"});
    preexisting(501, CGRect(0, 0, 300, 200));
    preexisting(501, CGRect(0, 0, 300, 200));
    // Dropped later for its size, but announced before that.
    preexisting(501, CGRect(0, 0, 0, 0));

    scan();

    EXPECT_EQ(bus().count(names::appCreatedNotification), 3);
    EXPECT_EQ(registeredWindows().size(), 2u);
}

TEST_F(ShareableContentTest, ForgetsWindowsItCannotConfirmButKeepsTheirApplications) {
    launch(501);
    const uint32_t kept = open(501, CGRect(0, 0, 300, 200));
    // Known to the model, but nowhere on the desktop.
    WinInfo(4242, "Ghost", 0, 501, "com.example.editor", "Editor", CGRect(0, 0, 100, 100));
    PanInfo(4242, 0, 0, false, false, Rect(0, 0, 100, 100));
    makeArrangement({Rect(0, 0, 500, 800)});
    PanInfo::addWindowID(slot(1), 4242);
    bus().clear();

    scan();

    EXPECT_THAT(registeredWindows(), ElementsAre(kept));
    EXPECT_FALSE(PanInfo::doesExist(ownPanel(4242)));
    EXPECT_THAT(PanInfo::getTray(slot(1)), IsEmpty());
    EXPECT_TRUE(AppInfo::doesExist(501));
    EXPECT_EQ(bus().count(names::windowCreatedNotification), 1);
}

TEST_F(ShareableContentTest, UnchangedDesktopIsAnnouncedOnlyAsWindowsHaveChanged) {
    launch(501);
    const uint32_t window = open(501, CGRect(0, 0, 300, 200));
    desktop().setTitle(window, "Renamed");
    runUntilIdle();
    // A frame change the model missed is picked up without counting as new.
    WinInfo::setRect(window, CGRect(1, 1, 1, 1));
    bus().clear();

    scan();

    EXPECT_THAT(bus().names(),
                ElementsAre(names::appCreatedNotification, names::windowsHaveChangedNotification));
    EXPECT_EQ(WinInfo::getTitle(window), "Renamed");
    EXPECT_EQ(WinInfo::getRect(window), CGRect(0, 0, 300, 200));
}

TEST_F(ShareableContentTest, FailedListingThrowsAndLeavesTheModelUntouched) {
    launch(501);
    const uint32_t window = open(501, CGRect(0, 0, 300, 200));
    desktop().closeWindow(window);
    desktop().setScreenRecordingAllowed(false);
    bus().clear();

    EXPECT_EQ(scan(), "The screen-recording permission is not granted");

    EXPECT_TRUE(WinInfo::doesExist(window));
    EXPECT_THAT(bus().posts, IsEmpty());
}

TEST_F(ShareableContentTest, WithDesktopPanelsNotEnabledAScanDoesNothing) {
    qvncore::FeatureFlags::setFeatureState(qvncore::Feature::desktopPanels,
                                           qvncore::FeatureFlag::State::disabled);
    desktop().addApplication({501, "com.example.editor", "Editor"});
    preexisting(501, CGRect(0, 0, 300, 200));

    EXPECT_EQ(scan(), "");

    EXPECT_THAT(registeredWindows(), IsEmpty());
    EXPECT_FALSE(AppInfo::doesExist(501));
    EXPECT_THAT(bus().posts, IsEmpty());
}

// New windows are stacked by number, the focused one in front of the others.
struct SeedCase {
    const char* label;
    uint32_t focused;
    std::vector<uint32_t> backToFront;
};

void PrintTo(const SeedCase& c, std::ostream* os) {
    *os << c.label;
}

class ZOrderSeedTest : public ShareableContentTest,
                       public ::testing::WithParamInterface<SeedCase> {};

TEST_P(ZOrderSeedTest, StampsNewWindowsInOrder) {
    desktop().addApplication({501, "com.example.editor", "Editor"});
    preexisting(501, CGRect(0, 0, 300, 200), "Ten", 10);
    preexisting(501, CGRect(0, 0, 300, 200), "Twelve", 12);
    desktop().bringToFront(GetParam().focused);
    desktop().activateApplication(501);
    runUntilIdle();

    scan();

    const auto& order = GetParam().backToFront;
    EXPECT_GT(WinInfo::getZOrder(order[0]), 0u);
    EXPECT_LT(WinInfo::getZOrder(order[0]), WinInfo::getZOrder(order[1]));
}

INSTANTIATE_TEST_SUITE_P(Focus, ZOrderSeedTest,
                         ::testing::Values(SeedCase{"TwelveFocused", 12, {10, 12}},
                                           SeedCase{"TenFocused", 10, {12, 10}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ShareableContentTest, WindowsWithAZOrderKeepTheirStamps) {
    desktop().addApplication({501, "com.example.editor", "Editor"});
    preexisting(501, CGRect(0, 0, 300, 200), "Ten", 10);
    preexisting(501, CGRect(0, 0, 300, 200), "Twelve", 12);
    AppInfo(501, "com.example.editor", "Editor");
    WinInfo(12, "Twelve", 0, 501, "com.example.editor", "Editor", CGRect(0, 0, 300, 200));
    WinInfo::bringToFront(12);
    const uint64_t stamp = WinInfo::getZOrder(12);

    scan();

    EXPECT_EQ(WinInfo::getZOrder(12), stamp);
    EXPECT_GT(WinInfo::getZOrder(10), stamp);
}

TEST_F(ShareableContentTest, ArrangedWindowKeepsItsPanelLinkSoQuittingRestoresIt) {
    launch(501);
    const uint32_t window = open(501, CGRect(10, 20, 300, 200));
    makeArrangement({Rect(40, 60, 600, 700)});
    accessibility().movePanel(ownPanel(window), slot(1), std::nullopt, true, true, false);
    runUntilIdle();

    scan();

    EXPECT_EQ(WinInfo::getPanelID(window), slot(1));
    EXPECT_FALSE(PanInfo::doesExist(ownPanel(window)));
    platform::NotificationCenter::workspaceCenter().post(names::restoreOriginalNotification);
    EXPECT_EQ(liveFrame(window), CGRect(10, 20, 300, 200));
}

// A window that appears while a scan waits for its lookups is newer than the scan's listing
// and must survive it.
TEST_F(ShareableContentTest, WindowRegisteredDuringAScanIsNotForgottenByIt) {
    launch(501);
    open(501, CGRect(0, 0, 300, 200));
    open(501, CGRect(0, 0, 300, 200));
    auto error = std::make_shared<std::string>();
    auto done = std::make_shared<bool>(false);
    platform::startDetached(runScan(error, done), "scan");
    ASSERT_FALSE(*done);

    const uint32_t newcomer = desktop().addWindow(501, SimWindow(0, "New", CGRect(5, 5, 50, 50)));
    runUntilIdle();

    ASSERT_TRUE(*done);
    EXPECT_TRUE(WinInfo::doesExist(newcomer));
    EXPECT_EQ(registeredWindows().size(), 3u);
}

// An application that quits while a scan waits for its lookups is still in the scan's listing;
// the scan must not bring it or its windows back after its termination was handled.
TEST_F(ShareableContentTest, ApplicationThatEndsDuringAScanIsNotRegisteredAgainByIt) {
    launch(501);
    launch(502, "com.example.mail", "Mail");
    open(501, CGRect(0, 0, 300, 200));
    open(501, CGRect(20, 0, 300, 200));
    open(501, CGRect(40, 0, 300, 200));
    const uint32_t kept = open(502, CGRect(0, 0, 300, 200));
    auto done = std::make_shared<bool>(false);
    platform::startDetached(runScan(std::make_shared<std::string>(), done), "scan");
    ASSERT_FALSE(*done);

    desktop().terminateApplication(501);
    bus().clear();
    runUntilIdle();

    ASSERT_TRUE(*done);
    EXPECT_FALSE(AppInfo::doesExist(501));
    EXPECT_THAT(registeredWindows(), ElementsAre(kept));
    for (const auto& post : bus().posts) {
        if (post.name == names::appCreatedNotification) {
            EXPECT_NE(post.userInfo.value("process").value<int32_t>(), 501);
        }
    }
    EXPECT_TRUE(AppInfo::doesExist(502));
}

// A new application may take the pid of one that ended while the scan waited: the listing's
// windows are still the old application's, and must not be filed under it again.
TEST_F(ShareableContentTest, NewApplicationUnderAnEndedOnesPidIsNotConfusedWithItByAScan) {
    launch(501);
    launch(502, "com.example.mail", "Mail");
    open(501, CGRect(0, 0, 300, 200));
    open(501, CGRect(20, 0, 300, 200));
    const uint32_t kept = open(502, CGRect(0, 0, 300, 200));
    auto done = std::make_shared<bool>(false);
    platform::startDetached(runScan(std::make_shared<std::string>(), done), "scan");
    ASSERT_FALSE(*done);

    desktop().terminateApplication(501);
    desktop().launchApplication(SimApplication{501, "com.example.viewer", "Viewer"});
    runUntilIdle();

    ASSERT_TRUE(*done);
    EXPECT_THAT(registeredWindows(), ElementsAre(kept));
    for (uint64_t key : WinInfo::getAllKeys()) {
        EXPECT_NE(WinInfo::getWinInfo(static_cast<uint32_t>(key)).bundle, "com.example.editor");
    }
}

TEST_F(ShareableContentTest, FrameAndTitleChangedDuringAScanAreNotOverwrittenByIt) {
    launch(501);
    open(501, CGRect(0, 0, 300, 200));
    const uint32_t moved = open(501, CGRect(0, 0, 300, 200), "Before");
    auto done = std::make_shared<bool>(false);
    platform::startDetached(runScan(std::make_shared<std::string>(), done), "scan");
    ASSERT_FALSE(*done);

    desktop().moveWindow(moved, CGPoint(400, 300));
    desktop().setTitle(moved, "After");
    runUntilIdle();

    ASSERT_TRUE(*done);
    EXPECT_EQ(WinInfo::getRect(moved), CGRect(400, 300, 300, 200));
    EXPECT_EQ(WinInfo::getTitle(moved), "After");
}

TEST_F(ShareableContentTest, ScansDoNotOverlapAndRequestsDuringOneShareAFollowUp) {
    launch(501);
    open(501, CGRect(0, 0, 300, 200));
    bus().clear();
    std::vector<std::shared_ptr<bool>> done;
    for (int i = 0; i < 4; ++i) {
        done.push_back(std::make_shared<bool>(false));
        platform::startDetached(runScan(std::make_shared<std::string>(), done.back()), "scan");
        EXPECT_TRUE(ShareableContent::shared().isScanning());
    }

    runUntilIdle();

    for (const auto& finished : done) {
        EXPECT_TRUE(*finished);
    }
    EXPECT_EQ(bus().count(names::windowsHaveChangedNotification), 2);
    EXPECT_FALSE(ShareableContent::shared().isScanning());
}

// Resetting the process's instances while a scan waits for a lookup (between two benchmark
// cases, say) must not resume the scan into the destroyed scanner.
TEST_F(ShareableContentTest, ScanWaitingWhenTheInstancesAreResetStopsQuietly) {
    launch(501);
    open(501, CGRect(0, 0, 300, 200));
    auto done = std::make_shared<bool>(false);
    platform::startDetached(runScan(std::make_shared<std::string>(), done), "scan");
    ASSERT_TRUE(ShareableContent::shared().isScanning());

    platform::SharedInstances::resetAll();
    runUntilIdle();

    // The caller went with the old world and is never resumed; the new scanner is idle.
    EXPECT_FALSE(*done);
    EXPECT_FALSE(ShareableContent::shared().isScanning());
    EXPECT_TRUE(WinInfo::getAllKeys().empty());
}

TEST_F(ShareableContentTest, EveryWaitingCallerLearnsOfAFailedScan) {
    launch(501);
    open(501, CGRect(0, 0, 300, 200));
    auto first = std::make_shared<std::string>();
    auto second = std::make_shared<std::string>();
    platform::startDetached(runScan(first, std::make_shared<bool>()), "scan");
    desktop().setScreenRecordingAllowed(false);
    platform::startDetached(runScan(second, std::make_shared<bool>()), "scan");
    platform::startDetached(runScan(second, std::make_shared<bool>()), "scan");

    runUntilIdle();

    EXPECT_EQ(*first, "");
    EXPECT_EQ(*second, "The screen-recording permission is not granted");
    // The failure does not block later scans.
    desktop().setScreenRecordingAllowed(true);
    EXPECT_EQ(scan(), "");
}

TEST_F(ShareableContentTest, OwnApplicationFilterComparesTheBundleIdentifierOnly) {
    EXPECT_TRUE(ShareableContent::filter(kBundleIdentifier, "anything"));
    EXPECT_FALSE(ShareableContent::filter("com.example.editor", "Quorvane"));
    EXPECT_FALSE(ShareableContent::filter("", ""));
}

} // namespace
} // namespace quorvane::testing
