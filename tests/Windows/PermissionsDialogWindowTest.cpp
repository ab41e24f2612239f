/*
 * Drives the shared permissions dialog window against a simulated desktop. The tests set the two
 * permission flags there, and the dialog learns of them through PermissionManager, either when a
 * poll interval passes on the test clock or when refresh() is called. Outcomes are read from the
 * dialog's rows and labels, from the count of all-granted notifications and from the count of
 * terminate requests. The flags are set before the shared window is first touched, so each test
 * starts from a known state.
 */
#include "Windows/PermissionsDialogWindow.h"

#include "Components/AppearAnimation.h"

#include "Managers/PermissionManager.h"
#include "QvnShared/QvnNotifications.h"
#include "Utilities/WindowFrame.h"
#include "Windows/DialogScreenshot.h"
#include "Windows/PermissionsDialog.h"
#include "platform/NSApplication.h"
#include "platform/URLOpener.h"
#include "platform/sim/SimulatedDesktop.h"
#include "qvncore/AudioPlayer.h"
#include "support/BusRecorder.h"
#include "support/QuorvaneTest.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <optional>

namespace {

using platform::sim::SimulatedDesktop;
using quorvane::testing::BusRecorder;

class PermissionsDialogWindowTest : public quorvane::testing::QuorvaneTest {
protected:
    // The base set-up runs first, since the handlers and the recorder are put on top of the state
    // it resets. The empty terminate handler lets a quit request be counted without ending the
    // test process.
    void SetUp() override {
        QuorvaneTest::SetUp();
        platform::NSApplication::setTerminateHandler([] {});
        platform::URLOpener::setHandler([this](const QUrl& url) { opened.push_back(url); });
        bus.emplace(platform::NotificationCenter::defaultCenter(), "allPermissions");
    }
    // Changes the simulated desktop only; the dialog shows nothing new until the manager polls or
    // refreshes.
    static void grant(bool accessibility, bool screenRecording) {
        SimulatedDesktop::shared().setAccessibilityTrusted(accessibility);
        SimulatedDesktop::shared().setScreenRecordingAllowed(screenRecording);
    }
    static PermissionsDialog& dialog() { return *PermissionsDialogWindow::shared().dialog(); }
    // Found by object name, so the dialog's labels must keep the names "status" and "title";
    // otherwise findChild returns null and this dereferences it.
    static QString status() { return dialog().findChild<QLabel*>("status")->text(); }
    static QString title() { return dialog().findChild<QLabel*>("title")->text(); }
    // Delivers the close event as the window system would. sendEvent is synchronous, so the
    // window's reaction is complete on return, and a new QCloseEvent starts accepted, so false
    // would mean that the window refused to close.
    static bool closeByHand() {
        QWidget* window = PermissionsDialogWindow::shared().window();
        QCloseEvent event;
        QCoreApplication::sendEvent(window, &event);
        return event.isAccepted();
    }

    std::vector<QUrl> opened;
    // Made after the fixture's reset, which replaces the buses.
    std::optional<BusRecorder> bus;
    // Counts since SetUp, so a second notification in the same test would show as 2.
    int granted() const { return bus->count(qvnshared::notifications::allPermissionsGranted); }
};

TEST_F(PermissionsDialogWindowTest, WalksAPersonThroughGrantingBothPermissions) {
    grant(false, false);
    auto& window = PermissionsDialogWindow::shared();
    EXPECT_FALSE(window.window()->isVisible()) << "preloaded off-screen, not shown";
    window.show();
    // The header and the checklist make their entry before the picture is taken.
    auto* header = dialog().findChild<QWidget*>("header");
    auto* checklist = dialog().findChild<QWidget*>("checklist");
    ASSERT_NE(header, nullptr);
    ASSERT_NE(checklist, nullptr);
    advance(0.05);
    EXPECT_FALSE(AppearAnimation::isDone(*header));
    EXPECT_FALSE(AppearAnimation::isDone(*checklist));
    // The polls below count from the show, so the whole walk keeps its 0.3 s start.
    advance(0.25);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(title(), "Grant Permissions");
    EXPECT_EQ(status(), "Waiting for Accessibility permission...");
    EXPECT_EQ(dialog().accessibilityRow()->trailingSymbol(), "");
    EXPECT_TRUE(dialog().accessibilityRow()->grantButton()->isVisibleTo(&dialog()));
    EXPECT_EQ(dialog().screenRecordingRow()->trailingSymbol(), "x.circle");
    EXPECT_TRUE(dialog().screenRecordingRow()->isDisabled());
    quorvane::testing::saveWindowScreenshot(*window.window(), "permissions-dialog-waiting");

    dialog().accessibilityRow()->grantButton()->click();
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened[0].fragment(), "accessibility");

    grant(true, false);
    // One full interval guarantees that a poll has seen the new flag.
    advance(PermissionManager::kPollInterval);
    EXPECT_TRUE(AppearAnimation::isDone(*header));
    EXPECT_TRUE(AppearAnimation::isDone(*checklist));
    EXPECT_EQ(status(), "Waiting for Screen Recording permission...");
    EXPECT_EQ(dialog().accessibilityRow()->trailingSymbol(), "checkmark.circle.fill");
    EXPECT_TRUE(dialog().accessibilityRow()->isDisabled()) << "dimmed while the other waits";
    EXPECT_FALSE(dialog().screenRecordingRow()->isDisabled());
    EXPECT_TRUE(dialog().screenRecordingRow()->grantButton()->isVisibleTo(&dialog()));
    EXPECT_TRUE(PermissionManager::shared().isMonitoring("screenRecording"))
        << "the change asks for the next permission";
    quorvane::testing::saveWindowScreenshot(*window.window(), "permissions-dialog-half");

    grant(true, true);
    // Emptied before the poll so that the single sound counted below belongs to completion.
    qvncore::AudioPlayer::clearPlayedSounds();
    advance(PermissionManager::kPollInterval);
    EXPECT_TRUE(dialog().isCompleting());
    // Completion fades the content out, swaps the texts while it is invisible, then fades it back
    // in; the steps of 0.15 and 0.3 land after the swap and after the fade.
    EXPECT_EQ(dialog().contentOpacity(), 0.0);
    EXPECT_EQ(qvncore::AudioPlayer::playedSounds().size(), 1U);
    advance(0.15);
    EXPECT_TRUE(dialog().showingCompletion());
    EXPECT_EQ(title(), "Permissions Granted");
    EXPECT_EQ(status(), "Launching Quorvane...");
    advance(0.3);
    EXPECT_EQ(dialog().contentOpacity(), 1.0);
    quorvane::testing::saveWindowScreenshot(*window.window(), "permissions-dialog-granted");
    EXPECT_EQ(granted(), 0);

    // 0.15 + 0.3 = 0.45 s have already passed since completion began, so this advances exactly to
    // the end of the delay.
    advance(PermissionsDialog::kCompletionDelay - 0.45);
    EXPECT_EQ(granted(), 1);
    EXPECT_FALSE(window.isVisible());
    // The window closing itself after completion must not count as a person closing it, which
    // would ask to quit.
    EXPECT_EQ(platform::NSApplication::terminateRequests(), 0);
}

TEST_F(PermissionsDialogWindowTest, AlreadyGrantedWhenShownCompletesAtOnce) {
    grant(false, false);
    auto& window = PermissionsDialogWindow::shared();
    // Granted between the start-up check and the dialog: no flag change will ever come.
    grant(true, true);
    PermissionManager::shared().refresh();
    window.show();
    advance(PermissionsDialog::kCompletionDelay);
    EXPECT_EQ(granted(), 1);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(PermissionsDialogWindowTest, ClosingByHandQuitsUnlessBothAreGranted) {
    grant(true, false);
    auto& window = PermissionsDialogWindow::shared();
    window.show();
    // With one permission missing, the close is accepted and asks the application to terminate.
    EXPECT_TRUE(closeByHand());
    EXPECT_EQ(platform::NSApplication::terminateRequests(), 1);
    EXPECT_EQ(granted(), 0);

    grant(true, true);
    PermissionManager::shared().refresh();
    window.show();
    EXPECT_TRUE(closeByHand());
    // The count is cumulative: still 1 means that this second close added no request, and the
    // notification went out instead, without waiting for the completion delay.
    EXPECT_EQ(platform::NSApplication::terminateRequests(), 1);
    EXPECT_EQ(granted(), 1);
}

TEST_F(PermissionsDialogWindowTest, ARevokedPermissionReturnsItsRowToTheGrantButton) {
    grant(true, false);
    auto& window = PermissionsDialogWindow::shared();
    window.show();
    SimulatedDesktop::shared().setAccessibilityTrusted(false);
    // Reads the revoked flag at once instead of waiting for a poll.
    PermissionManager::shared().refresh();
    EXPECT_EQ(dialog().accessibilityRow()->trailingSymbol(), "");
    EXPECT_EQ(status(), "Waiting for Accessibility permission...");
    // Losing the permission also starts the watch for it again, so a later grant can be noticed.
    EXPECT_TRUE(PermissionManager::shared().isMonitoring("accessibility"));
}

} // namespace
