#pragma once

// The commands every window of the program carries: "Save Workspace" on Ctrl+S, a Help menu with
// "Quick Start Guide", and "Quit Quorvane" on Ctrl+Q. Linux windows of this program have no menu
// bar, so they are actions of the window itself: the keys work while the window is active, and
// the window's context menu (a right-click on its background) lists them. Quitting is here
// because not every session has a tray to hold the program's menu (openbox alone, a nested
// session). The application says what they do, once, at
// launch (QuorvaneApp); the window base class attaches them to each window it manages, and the
// dialogs it does not manage get the quit command alone.

#include <functional>

class QWidget;

class WindowCommands {
public:
    struct Actions {
        std::function<void()> saveWorkspace;
        std::function<void()> openQuickStartGuide;
        std::function<void()> quit;
    };

    // What the commands do from now on; windows attached earlier follow too. A shared-instance
    // reset forgets it.
    static void setActions(Actions actions);
    // Adds the commands to a top-level window (once per window).
    static void attach(QWidget& window);
    // From now on every dialog of the program that is no window of the base class (the sheets,
    // the alerts, the file dialog) carries "Quit Quorvane" on Ctrl+Q and in its right-click
    // menu from the moment it is shown: the program can be quit from any of its windows. They
    // carry no other command, since a second save or a web page opened under a question that
    // waits for its answer would only confuse it. Installed once per process.
    static void attachQuitToEveryDialog();

    static constexpr const char* kSaveWorkspaceTitle = "Save Workspace";
    static constexpr const char* kHelpMenuTitle = "Help";
    static constexpr const char* kQuickStartTitle = "Quick Start Guide";
    static constexpr const char* kQuitTitle = "Quit Quorvane";
};
