/*
 * Steps for driving the Workspaces screen: naming goes through real X input and ends once the
 * model agrees, while the delete confirmation is opened by a direct call on the card.
 */
#include "x11/WorkspacesScreenX11Fixture.h"

#include "Windows/Workspaces/CurrentWorkspaceView.h"
#include "Windows/Workspaces/SavedWorkspaceListView.h"
#include "Windows/Workspaces/SavedWorkspacesSection.h"
#include "Windows/Workspaces/WorkspaceCardView.h"

#include <QMessageBox>

#include <gtest/gtest.h>

namespace quorvane::testing::x11 {

void WorkspacesScreenX11Fixture::typeWorkspaceName(const QString& name) {
    CurrentWorkspaceView* current = screen()->currentWorkspaceView();
    ASSERT_TRUE(click(current->nameField()));
    // xdotool types into whatever holds the focus, so keys sent earlier could land elsewhere.
    ASSERT_TRUE(waitFor([&] { return current->nameField()->hasFocus(); }));
    ASSERT_EQ(runCommand("xdotool", {"type", "--delay", "0", name}).exitCode, 0);
    // xdotool's exit does not mean the program has handled the keys. The whole text is compared,
    // so leftover text in the field fails this.
    ASSERT_TRUE(waitFor([&] { return model().nameTextField() == name; }))
        << model().nameTextField().toStdString();
}

QMessageBox* WorkspacesScreenX11Fixture::openFirstCardsDeleteConfirmation() {
    WorkspaceCardView* card = nullptr;
    if (!waitFor([&] {
            // Looked up anew on each poll, so a card that appears late is still found.
            card = screen()->savedWorkspacesSection()->listView()->cardAt(0);
            return card != nullptr && card->isVisible();
        })) {
        return nullptr;
    }
    card->showDeleteConfirmation();
    return card->deleteConfirmation();
}

} // namespace quorvane::testing::x11
