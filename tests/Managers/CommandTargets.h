#pragma once

// A stand-in for the Explorer window that records what the hotkeys and commands asked of it, and
// saved workspaces for them to switch between.

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Windows/ExplorerWindow.h"
#include "qvncore/WorkspaceManager.h"

#include <gtest/gtest.h>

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

// Saves a copy of the current workspace under each name, in order, and lets the workspace list
// model read the saved list; answers their identifiers. The last one stays current.
inline std::vector<std::string> saveWorkspaces(const std::vector<std::string>& names) {
    std::vector<std::string> ids;
    for (const auto& name : names) {
        EXPECT_TRUE(qvncore::WorkspaceManager::saveAs(name, true)) << name;
        ids.push_back(qvncore::WorkspaceManager::currentWorkspace().id);
    }
    WorkspacesTabViewModel::shared().syncWorkspaceData(false, true);
    return ids;
}

inline std::string currentWorkspaceID() {
    return qvncore::WorkspaceManager::currentWorkspace().id;
}

} // namespace quorvane::testing
