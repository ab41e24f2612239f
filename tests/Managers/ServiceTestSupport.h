#pragma once

// Helpers for the tests of the desktop services: switching a settings group the way the
// settings screen does, and a configuration layout whose group has no switch.

#include "Managers/SettingsGroupData.h"
#include "Managers/SettingsManager.h"
#include "qvncore/ConfigurationLayout.h"

#include "support/LogCapture.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvane::testing {

// The settings screen's view model of the group; switching it posts "settingsGroupToggled".
inline std::shared_ptr<SettingsGroupData> groupData(qvncore::CategoryType category,
                                                    qvncore::SettingsGroupType type) {
    for (const auto& group : SettingsManager::shared().settingsGroups(category)) {
        if (group->groupType == type) {
            return group;
        }
    }
    return nullptr;
}

// The default layout with `type` of `category` made a group without a switch.
inline qvncore::ConfigurationLayout layoutWithoutSwitch(qvncore::CategoryType category,
                                                        qvncore::SettingsGroupType type) {
    qvncore::ConfigurationLayout layout = qvncore::defaultConfigurationLayout();
    for (auto& definition : layout) {
        if (definition.type != category) {
            continue;
        }
        for (auto& group : definition.groups) {
            if (group.type == type) {
                group.togglable = false;
            }
        }
    }
    return layout;
}

// What the services logged, without the core's own start and stop lines and the sounds.
inline std::vector<std::string> serviceLines(LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& text : log.texts()) {
        if (text.rfind("Core: ", 0) != 0 && text.rfind("AudioPlayer: ", 0) != 0 &&
            text.rfind("BrowserAdapterServer: ", 0) != 0 &&
            text.rfind("[SettingsDiagnostics]", 0) != 0) {
            out.push_back(text);
        }
    }
    return out;
}

} // namespace quorvane::testing
