#include "qvncore/Category.h"

#include "qvncore/StoredText.h"

namespace qvncore {

Category::Category(const Storable* parent, const CategoryDefinition& definition)
    : Storable(parent)
    , type_(definition.type)
    , name_(definition.name)
    , label_(definition.label) {
    for (const auto& group : definition.groups) {
        groups_.emplace_back(
            group.type, group.missing ? nullptr : std::make_unique<SettingsGroup>(this, group));
    }
    absent_ = std::make_unique<SettingsGroup>(
        this, GroupDefinition{SettingsGroupType{-1}, "absent", "", "", false, false, {}}, false);
}

std::string Category::textForm() const {
    return storedtext::dump(nlohmann::json{{"label", label_}});
}

SettingsGroup& Category::operator[](SettingsGroupType type) {
    for (auto& [groupType, group] : groups_) {
        if (groupType == type && group) {
            return *group;
        }
    }
    return *absent_;
}

std::vector<std::pair<SettingsGroupType, SettingsGroup*>> Category::settingsGroupsEntries() const {
    std::vector<std::pair<SettingsGroupType, SettingsGroup*>> entries;
    entries.reserve(groups_.size());
    for (const auto& [type, group] : groups_) {
        entries.emplace_back(type, group.get());
    }
    return entries;
}

void Category::load() {
    for (auto& entry : groups_) {
        if (entry.second) {
            entry.second->load();
        }
    }
}

void Category::resetToDefaults() {
    for (auto& entry : groups_) {
        if (entry.second) {
            entry.second->resetToDefaults();
        }
    }
}

} // namespace qvncore
