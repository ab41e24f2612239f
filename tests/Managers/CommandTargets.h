#pragma once

// Stand-ins for the Explorer window and the workspace list that record what the hotkeys and
// commands asked of them.

#include "Managers/WorkspaceCommands.h"
#include "Windows/ExplorerWindow.h"
#include "platform/DispatchAwaitables.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::testing {

class RecordingExplorer : public ExplorerWindow::Presenter {
public:
    bool isVisible() const override { return visible; }
    void toggleVisibility(std::optional<SidebarItem> tab) override {
        toggles.push_back(tab);
        visible = !visible;
    }

    bool visible = false;
    std::vector<std::optional<SidebarItem>> toggles;

    static std::shared_ptr<RecordingExplorer> connect() {
        auto explorer = std::make_shared<RecordingExplorer>();
        ExplorerWindow::shared().connect(explorer);
        return explorer;
    }
};

class RecordingWorkspaces : public WorkspaceCommands {
public:
    void nextWorkspace() override { calls.push_back("next"); }
    void previousWorkspace() override { calls.push_back("previous"); }
    QCoro::Task<bool> ensureFirstSaveConfirmation() override {
        calls.push_back("confirm");
        co_await platform::dispatch::resumeOnMainQueue();
        co_return confirms;
    }
    QCoro::Task<bool> saveCurrentWorkspace() override {
        calls.push_back("save");
        co_await platform::dispatch::resumeOnMainQueue();
        co_return saveSucceeds;
    }
    QCoro::Task<bool> open(std::string workspaceID) override {
        calls.push_back("open " + workspaceID);
        co_await platform::dispatch::resumeOnMainQueue();
        co_return openSucceeds;
    }
    std::string currentWorkspaceID() override { return currentID; }
    std::vector<Entry> workspaces() override { return entries; }

    bool confirms = true;
    bool saveSucceeds = true;
    bool openSucceeds = true;
    std::string currentID;
    std::vector<Entry> entries;
    std::vector<std::string> calls;

    static std::shared_ptr<RecordingWorkspaces> connect() {
        auto workspaces = std::make_shared<RecordingWorkspaces>();
        WorkspaceCommands::connect(workspaces);
        return workspaces;
    }
};

} // namespace quorvane::testing
