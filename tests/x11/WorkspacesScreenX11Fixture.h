#pragma once

// The Explorer on a real X server (ExplorerX11Fixture) for the tests that work in its
// Workspaces screen: the screen, its model, and the steps a person takes there that several
// tests share.

#include "x11/ExplorerX11Fixture.h"

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Windows/Workspaces/WorkspacesTabView.h"

#include <QString>

class QMessageBox;

namespace quorvane::testing::x11 {

class WorkspacesScreenX11Fixture : public ExplorerX11Fixture {
protected:
    static WorkspacesTabViewModel& model() { return WorkspacesTabViewModel::shared(); }
    static WorkspacesTabView* screen() { return detailScreen<WorkspacesTabView>(); }

    // A real click into the current workspace's name field and `name` typed there (xdotool),
    // until the model has it. Call it with ASSERT_NO_FATAL_FAILURE.
    void typeWorkspaceName(const QString& name);

    // The delete confirmation of the first saved workspace's card, opened as the "Delete..."
    // of the card's context menu opens it; none when no card is shown.
    QMessageBox* openFirstCardsDeleteConfirmation();
};

} // namespace quorvane::testing::x11
