#pragma once

// One setting of the configuration tree: a value text with its label, description and suggested
// edit type. Writing it through `setValue` persists it in the settings store at once.

#include "qvncore/ConfigurationLayout.h"
#include "qvncore/Settings.h"
#include "qvncore/Storable.h"

#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>

namespace qvncore {

class ApplicationSetting : public Storable {
public:
    ApplicationSetting(const Storable* parent, SettingDefinition definition);

    ApplicationSettingKey settingKey() const { return definition_.key; }
    std::string name() const override { return definition_.name; }
    // A JSON object holding the value: {"value":"40"}.
    std::string textForm() const override;

    std::string label() const { return definition_.label; }
    std::string description() const { return definition_.description; }
    int suggestedEditType() const { return static_cast<int>(definition_.editType); }
    bool isWritable() const { return definition_.writable; }
    std::string defaultValue() const { return definition_.defaultValue; }
    std::string value() const { return value_; }

    // Booleans become "1" or "0". Nothing happens when the setting is not writable. Answers the
    // value it was given.
    template <class T> T setValue(const T& value);

    // Core internals: take the value from a stored text form (an unreadable one is logged and
    // leaves the default), or go back to the default.
    void restore(const std::string& storedText);
    void resetToDefault() { value_ = definition_.defaultValue; }

private:
    SettingDefinition definition_;
    std::string value_;
};

// Persists the setting's text form (what `operator<<` writes) under `key`.
template <>
inline const ApplicationSetting&
Settings::write<ApplicationSetting>(const std::string& key, const ApplicationSetting& setting) {
    std::lock_guard lock(mutex_);
    std::ostringstream text;
    text << setting;
    writeString(key, text.str());
    return setting;
}

template <class T> T ApplicationSetting::setValue(const T& value) {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, std::string>,
                  "settings hold booleans or texts");
    if (!definition_.writable) {
        return value;
    }
    if constexpr (std::is_same_v<T, bool>) {
        value_ = value ? "1" : "0";
    } else {
        value_ = value;
    }
    Settings::settings().write<ApplicationSetting>(key(), *this);
    return value;
}

} // namespace qvncore
