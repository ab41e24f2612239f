#pragma once

// The values one workspace keeps for itself, by workspace setting, as texts. An empty text means
// the workspace has no value of its own.

#include "qvncore/WorkspaceSetting.h"

#include <map>
#include <string>

namespace qvncore {

class WorkspaceConfiguration {
public:
    std::string setting(WorkspaceSetting setting) const;
    void setSetting(WorkspaceSetting setting, const std::string& text);
    // An error text for the stored value, empty when it is acceptable.
    std::string validate(WorkspaceSetting setting) const;
    // Every value the workspace keeps for itself.
    const std::map<WorkspaceSetting, std::string>& values() const { return values_; }

    static std::string defaultValue(WorkspaceSetting setting);
    static bool isAudioSetting(WorkspaceSetting setting);
    static bool isVisualSetting(WorkspaceSetting setting);
    // Settings that never fall back through the application-wide switches.
    static bool alwaysUseWorkspaceValue(WorkspaceSetting setting);

private:
    std::map<WorkspaceSetting, std::string> values_;
};

} // namespace qvncore
