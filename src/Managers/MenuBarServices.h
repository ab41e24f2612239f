#pragma once

// What the tray menu asks of its neighbours: the workspace list and its operations, the
// Explorer window, the About window and the hotkey texts' modifier names. The program's
// implementation (MenuBarServices::standard()) forwards to them; tests give their own.

#include <Qt>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class MenuBarServices {
public:
    struct Workspace {
        std::string id;
        std::string name;
        // Seconds since 1970; none for a workspace never opened.
        std::optional<double> lastOpened;
    };

    virtual ~MenuBarServices() = default;

    // Whether the workspace list model is there to act on.
    virtual bool workspacesAvailable() = 0;
    // The saved workspaces in the list model's order.
    virtual std::vector<Workspace> workspaces() = 0;
    virtual bool canGoPrevious() = 0;
    virtual bool canGoNext() = 0;
    virtual void createNewWorkspace() = 0;
    // Asks the first-save confirmation, then saves (the saved sound plays on success).
    virtual void saveCurrentWorkspace() = 0;
    virtual void previousWorkspace() = 0;
    virtual void nextWorkspace() = 0;
    virtual void openWorkspace(const std::string& id) = 0;

    // Whether an Explorer window exists to be opened.
    virtual bool explorerAvailable() = 0;
    virtual void toggleExplorer() = 0;

    // The modifier a name of the hotkey texts stands for ("Ctrl", "alt", "Super", ...; any case,
    // untrimmed): Control, Alt for option, Shift, Meta for command. None for another name.
    virtual std::optional<Qt::KeyboardModifier> modifierFlag(const std::string& name) = 0;

    virtual void showAbout() = 0;

    static MenuBarServices& standard();
    // What the standard services' showAbout() runs: the About window is a screen, which the
    // application installs at launch (ScreenPresenters). A shared-instance reset forgets it;
    // without one the request is logged.
    static void setAboutPresenter(std::function<void()> present);
};
