#pragma once

// Saved workspaces for the hotkeys and commands to switch between, and the Explorer stand-in that
// records what they asked of it.

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "qvncore/WorkspaceManager.h"
#include "support/RecordingExplorer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::testing {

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
