#pragma once

// The commands every window of the program carries: "Save Workspace" on Ctrl+S, and a Help menu
// with "Quick Start Guide". Linux windows of this program have no menu bar, so both are actions
// of the window itself: the key works while the window is active, and the window's context menu
// (a right-click on its background) lists them. The application says what they do, once, at
// launch (QuorvaneApp); the window base class attaches them to each window it manages.

#include <functional>

class QWidget;

class WindowCommands {
public:
    struct Actions {
        std::function<void()> saveWorkspace;
        std::function<void()> openQuickStartGuide;
    };

    // What the commands do from now on; windows attached earlier follow too. A shared-instance
    // reset forgets it.
    static void setActions(Actions actions);
    // Adds the commands to a top-level window (once per window).
    static void attach(QWidget& window);

    static constexpr const char* kSaveWorkspaceTitle = "Save Workspace";
    static constexpr const char* kHelpMenuTitle = "Help";
    static constexpr const char* kQuickStartTitle = "Quick Start Guide";
};
