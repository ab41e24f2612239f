#pragma once

// The workspace operations that hotkeys and voice commands start: switching to the next or
// previous workspace, saving the current one and opening one by identifier. The workspace list
// model connects itself here; until it has, a request is logged as not carried out and changes
// nothing.
//
// The save and open operations answer whether they succeeded, so that the confirmation sound is
// played only for a save or an open that happened.

#include <qcoro/qcorotask.h>

#include <memory>
#include <string>
#include <vector>

class WorkspaceCommands {
public:
    struct Entry {
        std::string id;
        std::string name;
    };

    virtual ~WorkspaceCommands() = default;

    virtual void nextWorkspace() = 0;
    virtual void previousWorkspace() = 0;
    // The first-save confirmation in front of every save: true when the save may go ahead.
    virtual QCoro::Task<bool> ensureFirstSaveConfirmation() = 0;
    // True only when the workspace was written.
    virtual QCoro::Task<bool> saveCurrentWorkspace() = 0;
    // True only when the workspace was opened.
    virtual QCoro::Task<bool> open(std::string workspaceID) = 0;
    // The identifier of the core library's current workspace; empty when there is none.
    virtual std::string currentWorkspaceID() = 0;
    // The saved workspaces in the model's order.
    virtual std::vector<Entry> workspaces() = 0;

    // The connected model, or nullptr.
    static WorkspaceCommands* connected();
    static void connect(std::shared_ptr<WorkspaceCommands> commands);
    // The connected model; when there is none, logs that `request` was not carried out.
    static WorkspaceCommands* require(const std::string& request);
};
