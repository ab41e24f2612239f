// The application's commands on its own windows: Ctrl+S saves the current workspace behind the
// first-save confirmation, the Help menu opens the getting-started page, and Ctrl+Q quits.

#include "app/QuorvaneApp.h"

#include "ExplorerTabs/WorkspaceListTest.h"
#include "Windows/AboutWindow.h"
#include "Windows/FirstSaveDialog.h"
#include "Windows/FirstSaveDialogWindow.h"
#include "Windows/WindowCommands.h"
#include "platform/NSApplication.h"
#include "platform/URLOpener.h"
#include "qvncore/Settings.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

namespace quorvane::workspaces {
namespace {

class QuorvaneAppTest : public WorkspaceListTest {
protected:
    // The commands and the URL handler are process-wide, so they are set for each case. The
    // handler notes addresses in this fixture instead of opening a browser, and the sounds are
    // cleared last so that counts start at zero.
    void SetUp() override {
        WorkspaceListTest::SetUp();
        QuorvaneApp::installWorkspaceCommands();
        platform::URLOpener::setHandler([this](const QUrl& url) { opened.push_back(url); });
        AudioPlayer::clearPlayedSounds();
    }

    // The About window stands for every window of the program.
    static QWidget& programWindow() { return *AboutWindow::shared().window(); }
    // Looks the action up by object name, not by its visible text; the result is null when the
    // window has none of that name.
    static QAction* action(const char* name) {
        return programWindow().findChild<QAction*>(QString::fromUtf8(name));
    }
    // Triggers the action itself, without a key event, then lets the dialog or the save finish. A
    // failed ASSERT leaves this helper alone; the calling case goes on.
    static void pressSave() {
        QAction* save = action("saveWorkspace");
        ASSERT_NE(save, nullptr);
        save->trigger();
        runUntilIdle();
    }
    // The dialog object can be there without a window, hence the null check before visibility is
    // asked.
    static bool confirmationShown() {
        auto& dialog = FirstSaveDialogWindow::shared();
        return dialog.window() && dialog.window()->isVisible();
    }

    static long saveSounds() {
        // Kept in a local so that both iterators belong to the same list.
        const auto played = sounds();
        return std::count(played.begin(), played.end(), workspaceSound(44));
    }

    std::vector<QUrl> opened;
};

TEST_F(QuorvaneAppTest, EveryProgramWindowCarriesSaveHelpAndQuit) {
    QAction* save = action("saveWorkspace");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), "Save Workspace");
    EXPECT_EQ(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(save->shortcutContext(), Qt::WindowShortcut);
    auto* help = programWindow().findChild<QMenu*>("helpMenu");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->title(), "Help");
    // The exact count also guards the access to the first entry below.
    ASSERT_EQ(help->actions().size(), 1);
    EXPECT_EQ(help->actions()[0]->text(), "Quick Start Guide");
    QAction* quit = action("quit");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->text(), "Quit Quorvane");
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(quit->shortcutContext(), Qt::WindowShortcut);
    // Reachable from the window's context menu, in this order, quitting apart.
    EXPECT_EQ(programWindow().contextMenuPolicy(), Qt::ActionsContextMenu);
    const auto listed = programWindow().actions();
    ASSERT_EQ(listed.size(), 4);
    EXPECT_EQ(listed[0], save);
    // A submenu is listed through its menuAction(), not as the menu itself.
    EXPECT_EQ(listed[1], help->menuAction());
    EXPECT_TRUE(listed[2]->isSeparator());
    EXPECT_EQ(listed[3], quit);
}

TEST_F(QuorvaneAppTest, QuitAsksTheApplicationToTerminate) {
    // An empty handler takes the place of the real quit, so the request is counted and the test
    // process lives on.
    platform::NSApplication::setTerminateHandler([] {});
    action("quit")->trigger();
    EXPECT_EQ(platform::NSApplication::terminateRequests(), 1);
    EXPECT_TRUE(log().contains("Quorvane: \"Quit Quorvane\" was chosen, quitting"));
}

TEST_F(QuorvaneAppTest, SaveAsksFirstAndSavesOnlyWhenConfirmed) {
    // Refused: nothing is saved and no sound plays.
    pressSave();
    ASSERT_TRUE(confirmationShown());
    FirstSaveDialogWindow::shared().content()->cancelButton()->click();
    runUntilIdle();
    // Both are checked because a refusal could leave the store empty and still play the sound.
    EXPECT_EQ(WorkspaceManager::workspacesCount(), 0);
    EXPECT_EQ(saveSounds(), 0);

    // Confirmed: saved, then the save sound.
    pressSave();
    ASSERT_TRUE(confirmationShown());
    FirstSaveDialogWindow::shared().content()->continueButton()->click();
    runUntilIdle();
    EXPECT_EQ(WorkspaceManager::workspacesCount(), 1);
    // Stops the case here if nothing played, since back() on an empty list is undefined.
    ASSERT_FALSE(sounds().empty());
    EXPECT_EQ(sounds().back(), workspaceSound(44)) << "the save sound once the save is done";
    EXPECT_EQ(saveSounds(), 1) << "played once, not once more by the command";

    // Confirmed once and for all: the next Ctrl+S saves at once.
    AudioPlayer::clearPlayedSounds();
    // The confirmation given above is remembered, so this press needs no click; the cleared list
    // makes the expected count 1 again, not 2.
    pressSave();
    EXPECT_FALSE(confirmationShown());
    EXPECT_EQ(saveSounds(), 1);
    EXPECT_EQ(sounds().back(), workspaceSound(44));
}

TEST_F(QuorvaneAppTest, QuickStartOpensTheGettingStartedPageWithAClick) {
    auto* help = programWindow().findChild<QMenu*>("helpMenu");
    ASSERT_NE(help, nullptr);
    help->actions()[0]->trigger();
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened[0], QUrl("https://quorvane.example/getting-started"));
    // Comparing the whole list rules out a second sound as well as a wrong one.
    EXPECT_EQ(sounds(), std::vector<AudioPlayer::Request>{explorerSound(17)});
}

TEST_F(QuorvaneAppTest, WithoutTheApplicationsCommandsAPressOnlyLogs) {
    // Replaces the commands from SetUp with none. The action is still on the window, so the press
    // must find no command behind it and end in the log line.
    WindowCommands::setActions({});
    pressSave();
    EXPECT_FALSE(confirmationShown());
    EXPECT_TRUE(log().contains(
        "[Window] \"Save Workspace\" is not available in this process; nothing was done"));
}

} // namespace
} // namespace quorvane::workspaces
