#pragma once

// The one gateway to the core library's configuration: single values for the services, and
// the groups and rows of one category for the settings screens, leaving out what the
// desktop-panel feature hides. Main thread only.

#include "Managers/SettingsGroupData.h"
#include "qvncore/ApplicationConfiguration.h"

#include <memory>
#include <string>
#include <vector>

class SettingsManager {
public:
    static SettingsManager& shared();
    // Must come after the core library has started.
    SettingsManager();

    // The configuration root, obtained once.
    qvncore::ApplicationConfiguration& config;

    // The visible groups of the category, each with its visible settings, sorted by label.
    std::vector<std::shared_ptr<SettingsGroupData>> settingsGroups(qvncore::CategoryType category);

    qvncore::SettingsGroup& getGroup(qvncore::CategoryType category,
                                     qvncore::SettingsGroupType group);
    // The group's switch when it has one; otherwise true.
    bool isGroupEnabled(qvncore::CategoryType category, qvncore::SettingsGroupType group);
    qvncore::ApplicationSetting& getSetting(qvncore::CategoryType category,
                                            qvncore::SettingsGroupType group,
                                            qvncore::ApplicationSettingKey key);
    // True when the setting's value is "1" or "true" in any case.
    bool isSettingEnabled(qvncore::CategoryType category, qvncore::SettingsGroupType group,
                          qvncore::ApplicationSettingKey key);

private:
    std::vector<std::shared_ptr<SettingData>> loadSettings(qvncore::SettingsGroup& group,
                                                           qvncore::SettingsGroupType groupType,
                                                           qvncore::CategoryType categoryType,
                                                           const std::string& categoryLabel,
                                                           const std::string& groupLabel);
};
