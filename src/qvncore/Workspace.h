#pragma once

// A workspace: a value that the workspace manager hands out as a copy. Its record (id, name,
// tags, counts and dates, panel arrangement, screenshot, wallpaper) is plain data; its
// settings fall back to the application-wide configuration.
//
// Copies never change the manager's workspaces by themselves: the manager's calls do
// (WorkspaceManager::updateCurrentWorkspace for the current one, saveMetadata for a saved one).

#include "qvncore/Panel.h"
#include "qvncore/Screenshot.h"
#include "qvncore/Settings.h"
#include "qvncore/Validation.h"
#include "qvncore/WorkspaceConfiguration.h"
#include "qvncore/WorkspaceSetting.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace qvncore {

// Microseconds of the system clock since 1970; the epoch itself stands for "never".
using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

class Workspace {
public:
    std::string id;
    std::string name;
    std::vector<std::string> tags;
    int32_t numTimesOpened = 0;
    TimePoint dateCreated{};
    TimePoint lastOpened{};
    TimePoint lastSaved{};
    std::vector<Panel> arrangement;
    // Set by whoever changes the name, tags, arrangement or settings; cleared by a save.
    bool modified = false;

    WorkspaceConfiguration& configuration() { return configuration_; }
    const WorkspaceConfiguration& configuration() const { return configuration_; }

    // The application-wide value behind a workspace setting, as stored; empty when it has none.
    // The settings screen stores the dim level as typed: `setting` reads the number the text
    // begins with, so a text without one reads as 0, not as the default.
    std::string getApplicationConfigurationValue(WorkspaceSetting setting) const;

    bool isModified() const { return modified; }
    void setModified(bool value) { modified = value; }

    // A copy of the screenshot; none when the workspace has never had one.
    std::optional<Screenshot> getScreenshot() const { return screenshot_; }
    void setScreenshot(std::optional<Screenshot> screenshot) {
        screenshot_ = std::move(screenshot);
    }

    void setArrangement(std::vector<Panel> panels) {
        arrangement = std::move(panels);
        modified = true;
    }

    const std::string& wallpaperPath() const { return wallpaperPath_; }
    void setWallpaperPath(const std::string& path) {
        wallpaperPath_ = path;
        modified = true;
    }

    // Writes this workspace's name and tags into the saved workspace with its id (and into the
    // current workspace when that is the one). False when no saved workspace has the id or the
    // write failed.
    // With `busy`, waits for no lock (see WorkspaceManager).
    bool saveMetadata(bool* busy = nullptr) const;

    // "2024-05-01T10:20:30.123+0000" (UTC, milliseconds); empty for the epoch ("never").
    static std::string timePointToString(TimePoint time);

    // The effective value: the workspace's own, the application's or the default, as the
    // application-wide switches decide; `defaultValue` when all of them are empty.
    template <class T> T setting(WorkspaceSetting setting, T defaultValue) const;
    // Validates the value and stores it only when it passes; a rejected value leaves the stored
    // one as it was. Answers the validation.
    template <class T> Validation setSetting(WorkspaceSetting setting, const T& value);

private:
    std::string effectiveText(WorkspaceSetting setting) const;

    WorkspaceConfiguration configuration_;
    std::optional<Screenshot> screenshot_;
    std::string wallpaperPath_;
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
    WorkspaceConfiguration candidate = configuration_;
    candidate.setSetting(setting, std::to_string(value));
    const std::string error = candidate.validate(setting);
    if (!error.empty()) {
        return Validation(setting, error);
    }
    configuration_ = std::move(candidate);
    modified = true;
    return {};
}

} // namespace qvncore
