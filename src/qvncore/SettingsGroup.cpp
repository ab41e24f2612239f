#include "qvncore/SettingsGroup.h"

#include "qvncore/Logger.h"
#include "qvncore/Settings.h"
#include "qvncore/StoredText.h"

#include <algorithm>

namespace qvncore {

SettingsGroup::SettingsGroup(const Storable* parent, const GroupDefinition& definition,
                             bool inConfiguration)
    : Storable(parent)
    , type_(definition.type)
    , name_(definition.name)
    , label_(definition.label)
    , description_(definition.description)
    , togglable_(definition.togglable)
    , toggledOnByDefault_(definition.toggledOnByDefault)
    , toggledOn_(definition.toggledOnByDefault)
    , inConfiguration_(inConfiguration) {
    for (const auto& setting : definition.settings) {
        settings_.emplace_back(
            setting.key,
            setting.missing ? nullptr : std::make_unique<ApplicationSetting>(this, setting));
    }
    std::stable_sort(settings_.begin(), settings_.end(),
                     [](const auto& a, const auto& b) { return toInt(a.first) < toInt(b.first); });
    SettingDefinition absent;
    absent.key = ApplicationSettingKey{-1};
    absent.name = "absent";
    absent.writable = false;
    absent_ = std::make_unique<ApplicationSetting>(this, absent);
}

std::string SettingsGroup::textForm() const {
    return storedtext::dump(nlohmann::json{{"toggledOn", toggledOn_}});
}

bool SettingsGroup::toggle() {
    if (!inConfiguration_) {
        Logger::warn("Core: there is no settings group " + key() + " to switch");
        return false;
    }
    toggledOn_ = !toggledOn_;
    Settings& store = Settings::settings();
    std::lock_guard lock(store.mutex());
    store.writeString(key(), textForm());
    return true;
}

ApplicationSetting& SettingsGroup::operator[](ApplicationSettingKey key) {
    for (auto& [settingKey, setting] : settings_) {
        if (settingKey == key && setting) {
            return *setting;
        }
    }
    return *absent_;
}

std::vector<std::pair<ApplicationSettingKey, ApplicationSetting*>>
SettingsGroup::applicationSettingsEntries() const {
    std::vector<std::pair<ApplicationSettingKey, ApplicationSetting*>> entries;
    entries.reserve(settings_.size());
    for (const auto& [key, setting] : settings_) {
        entries.emplace_back(key, setting.get());
    }
    return entries;
}

void SettingsGroup::load() {
    Settings& store = Settings::settings();
    const std::string stored = store.readString(key(), "");
    toggledOn_ = toggledOnByDefault_;
    if (!stored.empty()) {
        const auto object = storedtext::parseObject(stored);
        if (object && object->contains("toggledOn") && (*object)["toggledOn"].is_boolean()) {
            toggledOn_ = (*object)["toggledOn"].get<bool>();
        } else {
            Logger::warn("Core: ignoring the unreadable stored switch of " + key());
        }
    }
    for (auto& entry : settings_) {
        if (!entry.second) {
            continue;
        }
        const std::string text = store.readString(entry.second->key(), "");
        if (text.empty()) {
            entry.second->resetToDefault();
        } else {
            entry.second->restore(text);
        }
    }
}

void SettingsGroup::resetToDefaults() {
    toggledOn_ = toggledOnByDefault_;
    for (auto& entry : settings_) {
        if (entry.second) {
            entry.second->resetToDefault();
        }
    }
}

} // namespace qvncore
