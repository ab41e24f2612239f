#pragma once

// The application's own commands on its windows: "Save Workspace" (Ctrl+S) saves the current
// workspace after the first-save confirmation, and the Help menu's "Quick Start Guide" opens the
// product's getting-started page, "Quit Quorvane" (Ctrl+Q) ends the program as the tray menu and
// SIGTERM do. installWorkspaceCommands() hands them to every window of the
// program (WindowCommands); main() calls it once at launch.

#include <qcoro/qcorotask.h>

class QuorvaneApp {
public:
    static void installWorkspaceCommands();

    // Starts the save and returns at once: confirmation first (refused: nothing happens), then
    // the save, then the save sound once it succeeded.
    static void saveWorkspaceFromShortcut();
    // Plays the click and opens the getting-started page; an address that is no valid URL does
    // nothing.
    static void openQuickStartGuide();
    // Asks the application to terminate: the orderly shutdown, never refused.
    static void quit();

private:
    static QCoro::Task<void> saveWorkspace();
};
