#pragma once

// A settings group of the configuration tree: its settings by key and, for a togglable group,
// an on/off switch that is persisted when it is flipped.

#include "qvncore/ApplicationSetting.h"
#include "qvncore/ConfigurationLayout.h"
#include "qvncore/Storable.h"

#include <memory>
#include <utility>
#include <vector>

namespace qvncore {

class SettingsGroup : public Storable {
public:
    // `inConfiguration` false makes the stand-in that a look-up of an unknown group answers.
    SettingsGroup(const Storable* parent, const GroupDefinition& definition,
                  bool inConfiguration = true);

    SettingsGroupType type() const { return type_; }
    std::string name() const override { return name_; }
    // A JSON object holding the switch: {"toggledOn":true}.
    std::string textForm() const override;

    std::string label() const { return label_; }
    std::string description() const { return description_; }
    bool togglable() const { return togglable_; }
    bool toggledOn() const { return toggledOn_; }

    // Flips the switch and persists it. The stand-in for a group the configuration does not
    // have keeps its switch and writes nothing: false.
    bool toggle();

    // The setting with that key; a key the group does not hold answers an empty setting that
    // cannot be written.
    ApplicationSetting& operator[](ApplicationSettingKey key);
    // (key, setting) in ascending key order; a slot the group cannot provide has a null setting.
    std::vector<std::pair<ApplicationSettingKey, ApplicationSetting*>>
    applicationSettingsEntries() const;

    // Core internals.
    void load();
    void resetToDefaults();

private:
    SettingsGroupType type_;
    std::string name_;
    std::string label_;
    std::string description_;
    bool togglable_;
    bool toggledOnByDefault_;
    bool toggledOn_;
    bool inConfiguration_;
    // Sorted by key.
    std::vector<std::pair<ApplicationSettingKey, std::unique_ptr<ApplicationSetting>>> settings_;
    std::unique_ptr<ApplicationSetting> absent_;
};

} // namespace qvncore
