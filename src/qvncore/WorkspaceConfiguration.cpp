#include "qvncore/WorkspaceConfiguration.h"

#include <cctype>

namespace qvncore {

namespace {

// Only plain decimal digits: a stored value is written by the program, never typed.
bool isWholeNumberInRange(const std::string& text, int minimum, int maximum) {
    if (text.empty() || text.size() > 4) {
        return false;
    }
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return value >= minimum && value <= maximum;
}

} // namespace

std::string WorkspaceConfiguration::setting(WorkspaceSetting setting) const {
    auto it = values_.find(setting);
    return it == values_.end() ? std::string() : it->second;
}

void WorkspaceConfiguration::setSetting(WorkspaceSetting setting, const std::string& text) {
    values_[setting] = text;
}

std::string WorkspaceConfiguration::validate(WorkspaceSetting setting) const {
    const std::string text = this->setting(setting);
    if (text.empty()) {
        return {};
    }
    switch (setting) {
    case WorkspaceSetting::dimLevel:
        return isWholeNumberInRange(text, 0, 100)
                   ? std::string()
                   : "The dimmer level must be a whole number from 0 to 100.";
    case WorkspaceSetting::useApplicationAudioSettings:
    case WorkspaceSetting::useApplicationVisualSettings:
        return text == "0" || text == "1" ? std::string() : "The switch must be 0 or 1.";
    case WorkspaceSetting::storage:
        return {};
    }
    return {};
}

std::string WorkspaceConfiguration::defaultValue(WorkspaceSetting setting) {
    switch (setting) {
    case WorkspaceSetting::dimLevel:
        return "40";
    case WorkspaceSetting::useApplicationAudioSettings:
    case WorkspaceSetting::useApplicationVisualSettings:
        return "0";
    case WorkspaceSetting::storage:
        return {};
    }
    return {};
}

bool WorkspaceConfiguration::isAudioSetting(WorkspaceSetting) {
    return false;
}

bool WorkspaceConfiguration::isVisualSetting(WorkspaceSetting setting) {
    return setting == WorkspaceSetting::dimLevel;
}

bool WorkspaceConfiguration::alwaysUseWorkspaceValue(WorkspaceSetting setting) {
    return setting == WorkspaceSetting::useApplicationAudioSettings ||
           setting == WorkspaceSetting::useApplicationVisualSettings;
}

} // namespace qvncore
