// Ctrl+Q and the right-click "Quit Quorvane" in the dialogs that are no window of the window
// base class: the Workspaces screen's Save sheet and the delete confirmation of a saved
// workspace's card, with real keys and clicks on a real X server. (The program's own quit
// from these, end to end, is in QuitX11Test.)

#include "support/X11ScreenCapture.h"
#include "x11/WorkspacesScreenX11Fixture.h"

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Windows/WindowCommands.h"
#include "Windows/Workspaces/CurrentWorkspaceView.h"
#include "Windows/Workspaces/SavedWorkspaceListView.h"
#include "Windows/Workspaces/SavedWorkspacesSection.h"
#include "Windows/Workspaces/WorkspaceCardView.h"
#include "Windows/Workspaces/WorkspaceNameSheet.h"
#include "Windows/Workspaces/WorkspacesTabView.h"
#include "qvncore/WorkspaceManager.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace quorvane::testing::x11;

class DialogQuitX11Test : public WorkspacesScreenX11Fixture {
protected:
    void SetUp() override {
        WorkspacesScreenX11Fixture::SetUp();
        WindowCommands::setActions({{}, {}, [this] {
                                        ++quits;
                                    }});
        WindowCommands::attachQuitToEveryDialog();
    }

    // Shown, mapped and holding the keyboard, as a person meets it.
    bool inFront(QWidget* dialog) {
        return waitFor([&] {
            return dialog != nullptr && dialog->isVisible() &&
                   probe.isViewable(static_cast<uint32_t>(dialog->winId())) &&
                   QApplication::activeWindow() == dialog;
        });
    }

    // A right-click beside the dialog's content, and a click on the menu's "Quit Quorvane".
    bool quitFromContextMenu(QWidget* dialog) {
        const auto rect = probe.clientRect(static_cast<uint32_t>(dialog->winId()));
        if (!rect) {
            return false;
        }
        probe.movePointer(rect->x + 6, rect->y + 6);
        if (runCommand("xdotool", {"click", "3"}).exitCode != 0) {
            return false;
        }
        QMenu* menu = nullptr;
        if (!waitFor([&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu != nullptr && probe.isViewable(static_cast<uint32_t>(menu->winId()));
            })) {
            ADD_FAILURE() << "a right-click on the dialog opened no menu";
            return false;
        }
        QAction* quit = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == WindowCommands::kQuitTitle) {
                quit = action;
            }
        }
        if (quit == nullptr) {
            ADD_FAILURE() << "the menu has no \"Quit Quorvane\"";
            return false;
        }
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(quit).center());
        probe.movePointer(at.x(), at.y());
        probe.pressLeftButton();
        probe.releaseLeftButton();
        return true;
    }

    int quits = 0;
};

TEST_F(DialogQuitX11Test, CtrlQAndTheRightClickMenuQuitFromSheetsAndAlerts) {
    // A saved workspace, for its card's delete confirmation.
    qvncore::WorkspaceManager::updateCurrentWorkspace(
        [](qvncore::Workspace& w) { w.name = "Desk"; });
    ASSERT_TRUE(qvncore::WorkspaceManager::saveAs("Desk", true));
    WorkspacesTabViewModel::shared().syncWorkspaceData(false, true);
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());

    struct Case {
        const char* name;
        std::function<QWidget*()> open;
    };
    const std::vector<Case> cases = {
        {"save sheet",
         [&]() -> QWidget* {
             // The sheet's button stands where the Save button is while the name is empty.
             WorkspacesTabViewModel::shared().setNameTextField(QString());
             WorkspaceNameSheet* sheet = nullptr;
             if (!click(screen()->currentWorkspaceView()->saveSheetButton()) || !waitFor([&] {
                     sheet = screen()->saveSheet();
                     return sheet != nullptr;
                 })) {
                 return nullptr;
             }
             return sheet;
         }},
        {"delete confirmation",
         [&]() -> QWidget* {
             return openFirstCardsDeleteConfirmation();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> dialog = c.open();
        ASSERT_TRUE(inFront(dialog)) << "not shown";

        const int before = quits;
        ASSERT_TRUE(pressKeys("ctrl+q"));
        EXPECT_TRUE(waitFor([&] { return quits == before + 1; })) << "Ctrl+Q did not quit";

        ASSERT_TRUE(inFront(dialog));
        saveScreenshot(std::string("x11-dialog-quit-") + (c.name[0] == 's' ? "sheet" : "alert"));
        ASSERT_TRUE(quitFromContextMenu(dialog));
        EXPECT_TRUE(waitFor([&] { return quits == before + 2; }))
            << "\"Quit Quorvane\" of the right-click menu did not quit";

        // The quit is the application's; here the dialog is simply closed.
        if (dialog) {
            dialog->close();
        }
        ASSERT_TRUE(waitFor([&] { return !dialog || !dialog->isVisible(); }));
    }
}

} // namespace
