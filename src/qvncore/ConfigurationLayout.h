#pragma once

// What the configuration tree consists of: its categories, their settings groups and the
// settings with labels, descriptions, edit types and defaults. The program uses
// `defaultConfigurationLayout()`; tests may build the tree from a layout of their own.

#include "qvncore/ConfigurationTypes.h"

#include <string>
#include <vector>

namespace qvncore {

struct SettingDefinition {
    ApplicationSettingKey key{};
    std::string name; // part of the stored key; never change it for an existing setting
    std::string label;
    std::string description;
    SuggestedEditType editType = SuggestedEditType::string;
    std::string defaultValue;
    bool writable = true;
    // A slot the tree lists but cannot provide (its entry is null).
    bool missing = false;
};

struct GroupDefinition {
    SettingsGroupType type{};
    std::string name;
    std::string label;
    std::string description;
    bool togglable = false;
    bool toggledOnByDefault = true;
    std::vector<SettingDefinition> settings;
    bool missing = false;
};

struct CategoryDefinition {
    CategoryType type{};
    std::string name;
    std::string label;
    std::vector<GroupDefinition> groups;
};

using ConfigurationLayout = std::vector<CategoryDefinition>;

const ConfigurationLayout& defaultConfigurationLayout();

} // namespace qvncore
