#pragma once

// A category of the configuration tree (one settings screen): its settings groups in the
// order the core lists them.

#include "qvncore/ConfigurationLayout.h"
#include "qvncore/SettingsGroup.h"
#include "qvncore/Storable.h"

#include <memory>
#include <utility>
#include <vector>

namespace qvncore {

class Category : public Storable {
public:
    using SettingsGroupType = qvncore::SettingsGroupType;

    Category(const Storable* parent, const CategoryDefinition& definition);

    CategoryType type() const { return type_; }
    std::string name() const override { return name_; }
    std::string textForm() const override;
    std::string label() const { return label_; }

    // The group of that type; a type the category does not hold answers an empty, untogglable
    // group without settings.
    SettingsGroup& operator[](SettingsGroupType type);
    // (type, group) in the core's order; a slot the category cannot provide has a null group.
    std::vector<std::pair<SettingsGroupType, SettingsGroup*>> settingsGroupsEntries() const;

    void load();
    void resetToDefaults();

private:
    CategoryType type_;
    std::string name_;
    std::string label_;
    std::vector<std::pair<SettingsGroupType, std::unique_ptr<SettingsGroup>>> groups_;
    std::unique_ptr<SettingsGroup> absent_;
};

} // namespace qvncore
