#pragma once

// A workspace as far as its settings go: its own values, the fall-back to the application-wide
// configuration, and whether it changed since it was last saved.

#include "qvncore/Settings.h"
#include "qvncore/Validation.h"
#include "qvncore/WorkspaceConfiguration.h"
#include "qvncore/WorkspaceSetting.h"

#include <string>
#include <type_traits>

namespace qvncore {

class Workspace {
public:
    WorkspaceConfiguration& configuration() { return configuration_; }
    const WorkspaceConfiguration& configuration() const { return configuration_; }

    // The application-wide value behind a workspace setting; empty when it has none.
    std::string getApplicationConfigurationValue(WorkspaceSetting setting) const;

    bool isModified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }

    // The effective value: the workspace's own, the application's or the default, as the
    // application-wide switches decide; `defaultValue` when all of them are empty.
    template <class T> T setting(WorkspaceSetting setting, T defaultValue) const;
    // Stores the value (also one that then fails validation) and answers the validation.
    template <class T> Validation setSetting(WorkspaceSetting setting, const T& value);

private:
    std::string effectiveText(WorkspaceSetting setting) const;

    WorkspaceConfiguration configuration_;
    bool modified_ = false;
};

inline std::string Workspace::effectiveText(WorkspaceSetting setting) const {
    const std::string own = configuration_.setting(setting);
    auto ownOrApplication = [&]() {
        return own.empty() ? getApplicationConfigurationValue(setting) : own;
    };
    auto followSwitch = [&](WorkspaceSetting switchSetting) {
        std::string switchText = configuration_.setting(switchSetting);
        if (switchText.empty()) {
            switchText = WorkspaceConfiguration::defaultValue(switchSetting);
        }
        return switchText == "1" ? getApplicationConfigurationValue(setting) : ownOrApplication();
    };

    if (WorkspaceConfiguration::alwaysUseWorkspaceValue(setting)) {
        return ownOrApplication();
    }
    if (WorkspaceConfiguration::isAudioSetting(setting)) {
        return followSwitch(WorkspaceSetting::useApplicationAudioSettings);
    }
    if (WorkspaceConfiguration::isVisualSetting(setting)) {
        return followSwitch(WorkspaceSetting::useApplicationVisualSettings);
    }
    return ownOrApplication();
}

template <class T> T Workspace::setting(WorkspaceSetting setting, T defaultValue) const {
    static_assert(std::is_same_v<T, int>, "workspace settings are read as integers");
    std::string text = effectiveText(setting);
    if (text.empty()) {
        text = WorkspaceConfiguration::defaultValue(setting);
    }
    if (text.empty()) {
        return defaultValue;
    }
    // Like a stream: no number reads as 0, a number out of range as the nearest limit.
    return parseStreamInteger(text).value.value_or(0);
}

template <class T> Validation Workspace::setSetting(WorkspaceSetting setting, const T& value) {
    static_assert(std::is_same_v<T, int>, "workspace settings are written as integers");
    configuration_.setSetting(setting, std::to_string(value));
    const std::string error = configuration_.validate(setting);
    if (error.empty()) {
        modified_ = true;
        return {};
    }
    return Validation(setting, error);
}

} // namespace qvncore
