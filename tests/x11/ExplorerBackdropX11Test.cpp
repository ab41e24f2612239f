// What goes with the Explorer and what stays with it, on a real X server with real clicks: the
// backdrop that dims the desktop under it and hides it on a click beside it stays as long as the
// Explorer is shown, also after the first save's confirmation came and went over it; and a sheet
// of the Explorer goes when the Explorer goes and comes back with it.

#include "x11/ExplorerX11Fixture.h"

#include "Components/AsyncActionButton.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "NativeDesktopLayer/CALayer/BlurWindowController.h"
#include "Windows/FirstSaveDialog.h"
#include "Windows/FirstSaveDialogWindow.h"
#include "Windows/Workspaces/CurrentWorkspaceView.h"
#include "Windows/Workspaces/WorkspaceNameSheet.h"
#include "Windows/Workspaces/WorkspacesTabView.h"
#include "support/X11ScreenCapture.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvane::testing::x11;

class ExplorerBackdropX11Test : public ExplorerX11Fixture {
protected:
    static WorkspacesTabViewModel& model() { return WorkspacesTabViewModel::shared(); }
    static WorkspacesTabView* screen() { return detailScreen<WorkspacesTabView>(); }

    // The backdrop is on screen: its windows exist and the X server shows the first.
    bool backdropShown() {
        const std::vector<QWidget*> windows = BlurWindowController::shared().windows();
        return !windows.empty() &&
               probe.isViewable(static_cast<uint32_t>(windows.front()->winId()));
    }

    // A real click where nothing but the desktop is, far from the Explorer.
    void clickTheEmptyDesktop() {
        probe.movePointer(40, 1040);
        probe.pressLeftButton();
        probe.releaseLeftButton();
    }
};

TEST_F(ExplorerBackdropX11Test, AfterTheFirstSavesConfirmationTheBackdropStaysAndAClickOnItHides) {
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    ASSERT_TRUE(waitFor([&] { return backdropShown(); }));
    CurrentWorkspaceView* current = screen()->currentWorkspaceView();
    ASSERT_TRUE(click(current->nameField()));
    ASSERT_TRUE(waitFor([&] { return current->nameField()->hasFocus(); }));
    ASSERT_EQ(runCommand("xdotool", {"type", "--delay", "0", "First"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return model().nameTextField() == "First"; }));
    ASSERT_TRUE(click(current->saveActionButton()));

    FirstSaveDialogWindow& dialog = FirstSaveDialogWindow::shared();
    ASSERT_TRUE(waitFor([&] { return dialog.isVisible(); }));
    const auto dialogWindow = static_cast<uint32_t>(dialog.window()->winId());
    advance(1.0);
    ASSERT_TRUE(waitFor([&] { return probe.opacity(dialogWindow) == 1.0; }));
    ASSERT_TRUE(click(dialog.content()->continueButton()));
    ASSERT_TRUE(waitFor([&] { return model().workspaces().size() == 1; })) << "not saved";
    ASSERT_TRUE(waitFor([&] { return !probe.isViewable(dialogWindow); }))
        << "the confirmation stayed";
    ASSERT_TRUE(waitFor([&] { return probe.activeWindow() == explorerWindow(); }))
        << "the focus went to " << probe.activeWindow() << ", not back to the Explorer";
    runUntilIdle();
    ASSERT_TRUE(explorer().isVisible());
    EXPECT_TRUE(waitFor([&] { return backdropShown(); }))
        << "the backdrop went with the confirmation";
    EXPECT_FALSE(saveScreenshot("x11-explorer-backdrop-after-first-save").isNull());

    clickTheEmptyDesktop();
    ASSERT_TRUE(waitFor([&] { return !explorer().isVisible(); }));
    EXPECT_TRUE(log().contains("[Explorer] Hiding: clicked blur window"));
    EXPECT_FALSE(backdropShown());
}

TEST_F(ExplorerBackdropX11Test, ASheetGoesWithItsExplorerAndComesBackWithIt) {
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    model().setIsSaveWorkspaceDialogActive(true);
    ASSERT_TRUE(
        waitFor([&] { return screen()->saveSheet() && screen()->saveSheet()->isVisible(); }));
    const QPointer<WorkspaceNameSheet> sheet = screen()->saveSheet();
    const auto sheetWindow = static_cast<uint32_t>(sheet->winId());
    ASSERT_TRUE(waitFor([&] { return probe.isViewable(sheetWindow); }));

    // The Explorer's hotkey, as a person puts it away with a sheet open.
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitFor([&] { return !explorer().isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return !probe.isViewable(sheetWindow); }))
        << "the sheet stayed alone on the desktop";
    EXPECT_FALSE(saveScreenshot("x11-explorer-hidden-with-its-sheet").isNull());

    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitFor([&] { return explorer().isVisible(); }));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(waitFor([&] { return sheet->isVisible() && probe.isViewable(sheetWindow); }));
    EXPECT_TRUE(model().isSaveWorkspaceDialogActive());
}

} // namespace
