// The permissions screen: one row per permission with its state from the permission monitor, a
// button for a missing one, a check each time the screen is shown and rows that follow the
// monitor in between.

#include "Windows/Permissions/PermissionsTabView.h"

#include "Components/StyledLabel.h"
#include "ExplorerTabs/ExplorerViewModel.h"
#include "Managers/PermissionManager.h"
#include "Utilities/ProductLinks.h"
#include "Windows/DialogScreenshot.h"
#include "Windows/ExplorerView.h"
#include "Windows/ExplorerWindow.h"
#include "Windows/Permissions/PermissionRow.h"
#include "platform/URLOpener.h"
#include "platform/sim/SimulatedDesktop.h"
#include "support/QuorvaneTest.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

namespace {

using platform::sim::SimulatedDesktop;

class PermissionsTabViewTest : public quorvane::testing::QuorvaneTest {
protected:
    void SetUp() override {
        QuorvaneTest::SetUp();
        platform::URLOpener::setHandler([this](const QUrl& url) { opened.push_back(url); });
    }

    static void grant(bool accessibility, bool screenRecording) {
        SimulatedDesktop::shared().setAccessibilityTrusted(accessibility);
        SimulatedDesktop::shared().setScreenRecordingAllowed(screenRecording);
    }

    static std::unique_ptr<PermissionsTabView> shownScreen() {
        auto view = std::make_unique<PermissionsTabView>(PermissionManager::shared());
        view->resize(760, 480);
        view->show();
        runUntilIdle();
        return view;
    }

    // Shows what the last step built: the showing of a new child waits in Qt's queue, which
    // the manual clock does not run.
    static void settle() {
        runUntilIdle();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
        }
    }

    // Whether the row shows its button (the screen itself may be hidden).
    static bool showsButton(const PermissionRow& row) {
        return row.actionButton()->isVisibleTo(&row);
    }

    std::vector<QUrl> opened;
};

TEST_F(PermissionsTabViewTest, BothGrantedShowNoButton) {
    grant(true, true);
    const auto view = shownScreen();
    for (const PermissionRow* row : {view->accessibilityRow(), view->screenRecordingRow()}) {
        EXPECT_TRUE(row->status()) << row->title().toStdString();
        EXPECT_EQ(row->statusText(), "Granted");
        EXPECT_EQ(row->statusSymbol(), "checkmark.circle.fill");
        EXPECT_FALSE(showsButton(*row));
    }
    EXPECT_EQ(view->accessibilityRow()->title(), "Accessibility");
    EXPECT_EQ(view->accessibilityRow()->description(),
              "Return to previous desktop states by mouse, keyboard, or voice");
    EXPECT_EQ(view->screenRecordingRow()->title(), "Screen Recording");
    EXPECT_EQ(view->introLabel()->text(),
              "Quorvane needs these permissions to manage your workspaces.");
    // The note says what the states mean on X11.
    EXPECT_TRUE(view->noteLabel()->text().contains("X11"))
        << view->noteLabel()->text().toStdString();
    quorvane::testing::saveWindowScreenshot(*view, "permissions-granted");
}

TEST_F(PermissionsTabViewTest, AMissingPermissionShowsRequiredAndItsButtonOpensItsPage) {
    grant(false, true);
    const auto view = shownScreen();
    PermissionRow& accessibility = *view->accessibilityRow();
    EXPECT_FALSE(accessibility.status());
    EXPECT_EQ(accessibility.statusText(), "Required");
    EXPECT_EQ(accessibility.statusSymbol(), "xmark.circle.fill");
    ASSERT_TRUE(showsButton(accessibility));
    EXPECT_FALSE(showsButton(*view->screenRecordingRow()));
    quorvane::testing::saveWindowScreenshot(*view, "permissions-accessibility-required");

    QTest::mouseClick(accessibility.actionButton(), Qt::LeftButton);
    runUntilIdle();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl(ProductLinks::kAccessibilityHelp)});
    // Opening the page checks nothing: granted meanwhile, the row still says what it said.
    grant(true, true);
    EXPECT_EQ(accessibility.statusText(), "Required");

    grant(true, false);
    PermissionManager::shared().refresh();
    ASSERT_TRUE(showsButton(*view->screenRecordingRow()));
    QTest::mouseClick(view->screenRecordingRow()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(opened.back(), QUrl(ProductLinks::kScreenRecordingHelp));
}

TEST_F(PermissionsTabViewTest, ShownAgainItChecksAndInBetweenItFollowsTheMonitor) {
    grant(false, false);
    const auto view = shownScreen();
    ASSERT_FALSE(view->accessibilityRow()->status());

    // The monitor changes a flag while the screen is up: the row follows.
    grant(true, false);
    PermissionManager::shared().refresh();
    EXPECT_TRUE(view->accessibilityRow()->status());
    EXPECT_FALSE(showsButton(*view->accessibilityRow()));
    EXPECT_FALSE(view->screenRecordingRow()->status());

    // Granted while the screen is away; nothing checks until it is shown again.
    view->hide();
    grant(true, true);
    runUntilIdle();
    EXPECT_FALSE(view->screenRecordingRow()->status());
    view->show();
    EXPECT_TRUE(view->screenRecordingRow()->status());
    EXPECT_FALSE(showsButton(*view->screenRecordingRow()));
}

TEST_F(PermissionsTabViewTest, TheExplorerTabChecksEachTimeItIsSelected) {
    grant(true, false);
    ExplorerWindow::connectToPresenter();
    ExplorerWindow& explorer = ExplorerWindow::shared();
    explorer.toggleVisibility(SidebarItem::permissions());
    settle();
    auto* screen = qobject_cast<PermissionsTabView*>(explorer.view()->detailScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->screenRecordingRow()->status());
    quorvane::testing::saveWindowScreenshot(*explorer.window(), "permissions-in-explorer");

    ExplorerViewModel::shared().setSelectedTab(SidebarItem::workspaces());
    grant(true, true);
    ExplorerViewModel::shared().setSelectedTab(SidebarItem::permissions());
    settle();
    screen = qobject_cast<PermissionsTabView*>(explorer.view()->detailScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->screenRecordingRow()->status());
}

TEST_F(PermissionsTabViewTest, ALongDescriptionWrapsAndTheRowStaysCentred) {
    grant(false, true);
    PermissionRow shortRow("hand.tap.fill", {SystemColor(SystemColor::Role::systemBlue)}, "Short",
                           "One line", false, [] {});
    PermissionRow longRow("hand.tap.fill", {SystemColor(SystemColor::Role::systemBlue)}, "Long",
                          QString("A description that goes on and on. ").repeated(8), false, [] {});
    for (PermissionRow* row : {&shortRow, &longRow}) {
        row->resize(520, row->heightForWidth(520) > 0 ? row->heightForWidth(520)
                                                      : row->sizeHint().height());
        row->show();
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_GT(longRow.height(), shortRow.height());
    EXPECT_GT(longRow.descriptionLabel()->height(), 2 * shortRow.descriptionLabel()->height());
    // Text is never cut: the label has the height its wrapped text needs.
    EXPECT_GE(longRow.descriptionLabel()->height(),
              longRow.descriptionLabel()->heightForWidth(longRow.descriptionLabel()->width()));
    const int centre = longRow.height() / 2;
    EXPECT_NEAR(longRow.iconTile()->geometry().center().y(), centre, 2);
    EXPECT_NEAR(longRow.actionButton()->geometry().center().y(), centre, 2);
}

} // namespace
