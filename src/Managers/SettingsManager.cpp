#include "Managers/SettingsManager.h"

#include "platform/SharedInstances.h"
#include "qvncore/Core.h"
#include "qvncore/Logger.h"

#include <algorithm>

namespace {

std::string number(int32_t value) {
    return std::to_string(value);
}

// Plain code-point order: UTF-8 bytes compare like the code points they encode.
bool labelLess(const std::string& a, const std::string& b) {
    return a < b;
}

} // namespace

SettingsManager& SettingsManager::shared() {
    return platform::SharedInstances::get<SettingsManager>();
}

SettingsManager::SettingsManager()
    : config(qvncore::Core::applicationConfiguration()) {}

std::vector<std::shared_ptr<SettingsGroupData>>
SettingsManager::settingsGroups(qvncore::CategoryType categoryType) {
    using qvncore::Logger;
    qvncore::Category& category = config[categoryType];
    const std::string categoryLabel = category.label();
    const std::string categoryText =
        "category=" + categoryLabel + " (" + number(qvncore::toInt(categoryType)) + ")";
    const auto featureState = qvncore::Core::featureState(qvncore::Feature::desktopPanels);
    Logger::info("[SettingsDiagnostics] Loading " + categoryText +
                 "; DevAridod=" + qvncore::FeatureFlag::stateToString(featureState));

    std::vector<std::shared_ptr<SettingsGroupData>> groups;
    for (const auto& [groupType, group] : category.settingsGroupsEntries()) {
        const std::string groupNumber = number(qvncore::toInt(groupType));
        if (group == nullptr) {
            Logger::warn("[SettingsDiagnostics] Skipping nil group in " + categoryText +
                         "; groupType=" + groupNumber);
            continue;
        }
        const std::string groupLabel = group->label();
        if (featureState == qvncore::FeatureFlag::State::hidden &&
            groupType == qvncore::SettingsGroupType::focalRegion) {
            Logger::info("[SettingsDiagnostics] Hiding group " + categoryText +
                         "; group=" + groupLabel + " (11); reason=DevAridodHidden");
            continue;
        }
        auto settings = loadSettings(*group, groupType, categoryType, categoryLabel, groupLabel);
        const std::string groupText = "group=" + groupLabel + " (" + groupNumber + ")";
        if (settings.empty()) {
            if (!group->togglable()) {
                Logger::info("[SettingsDiagnostics] Dropping empty non-togglable group " +
                             categoryText + "; " + groupText);
                continue;
            }
            Logger::info("[SettingsDiagnostics] Keeping toggle-only group " + categoryText + "; " +
                         groupText);
        }
        Logger::info("[SettingsDiagnostics] Keeping group " + categoryText + "; " + groupText +
                     "; visibleSettings=" + std::to_string(settings.size()));
        groups.push_back(
            std::make_shared<SettingsGroupData>(groupType, *group, std::move(settings)));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        return labelLess(a->groupRef.label(), b->groupRef.label());
    });
    return groups;
}

std::vector<std::shared_ptr<SettingData>>
SettingsManager::loadSettings(qvncore::SettingsGroup& group, qvncore::SettingsGroupType groupType,
                              qvncore::CategoryType categoryType, const std::string& categoryLabel,
                              const std::string& groupLabel) {
    using qvncore::Logger;
    const std::string where = "category=" + categoryLabel + " (" +
                              number(qvncore::toInt(categoryType)) + "); group=" + groupLabel +
                              " (" + number(qvncore::toInt(groupType)) + ")";
    const auto entries = group.applicationSettingsEntries();
    std::vector<std::shared_ptr<SettingData>> settings;
    int hidden = 0;
    int missing = 0;
    for (const auto& [key, setting] : entries) {
        if (setting == nullptr) {
            ++missing;
            continue;
        }
        auto data = std::make_shared<SettingData>(key, *setting, groupType);
        if (data->hiddenByFeature()) {
            ++hidden;
            Logger::info("[SettingsDiagnostics] Hiding setting " + where +
                         "; key=" + number(qvncore::toInt(key)) + "; label=" + setting->label() +
                         "; reason=DevAridodHidden");
            continue;
        }
        settings.push_back(std::move(data));
    }
    std::stable_sort(settings.begin(), settings.end(), [](const auto& a, const auto& b) {
        return labelLess(a->settingRef.label(), b->settingRef.label());
    });
    Logger::info("[SettingsDiagnostics] Group summary " + where +
                 "; totalEntries=" + std::to_string(entries.size()) + "; visibleSettings=" +
                 std::to_string(settings.size()) + "; hiddenByFeature=" + std::to_string(hidden) +
                 "; missingSettings=" + std::to_string(missing));
    return settings;
}

qvncore::SettingsGroup& SettingsManager::getGroup(qvncore::CategoryType category,
                                                  qvncore::SettingsGroupType group) {
    return config[category][group];
}

bool SettingsManager::isGroupEnabled(qvncore::CategoryType category,
                                     qvncore::SettingsGroupType group) {
    qvncore::SettingsGroup& settingsGroup = getGroup(category, group);
    return settingsGroup.togglable() ? settingsGroup.toggledOn() : true;
}

qvncore::ApplicationSetting& SettingsManager::getSetting(qvncore::CategoryType category,
                                                         qvncore::SettingsGroupType group,
                                                         qvncore::ApplicationSettingKey key) {
    return config[category][group][key];
}

bool SettingsManager::isSettingEnabled(qvncore::CategoryType category,
                                       qvncore::SettingsGroupType group,
                                       qvncore::ApplicationSettingKey key) {
    const std::string text = getSetting(category, group, key).value();
    return text == "1" || QString::fromStdString(text).toLower() == "true";
}
