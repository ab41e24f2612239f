#pragma once

// The numbers that address the configuration tree: category, settings group and setting key.
// Setting keys form one number space across all groups. The numbers are stable (they are
// stored and shown in identifiers); a value without a name here is still a valid address.

#include <cstdint>
#include <string>

namespace qvncore {

enum class CategoryType : int32_t {
    audio = 0,
    visual = 1,
    personalization = 2,
    previewFeatures = 3,
};

enum class SettingsGroupType : int32_t {
    workspaceSounds = 0,
    explorerSounds = 1,
    systemAppearance = 2,
    workspaceAudioVisual = 3,
    desktopIcons = 4,
    tooltips = 5,
    startup = 6,
    hotkeys = 7,
    explorerFocus = 8,
    voiceCommands = 9,
    about = 10,
    focalRegion = 11,
};

enum class ApplicationSettingKey : int32_t {
    panelSetting0 = 0,
    panelSetting1 = 1,
    panelSetting2 = 2,
    cyclePanelCountHotkey = 3,
    panelArrangementVoiceCommands = 4,
    cycleDimmingHotkey = 6,
    desktopLightHotkey = 7,
    dimLevel = 8,
    previousWorkspaceHotkey = 10,
    nextWorkspaceHotkey = 11,
    openExplorerHotkey = 12,
    focusDesktopVoiceCommand = 24,
    playStartupAnimation = 25,
    reloadWorkspaceHotkey = 27,
    saveWorkspaceHotkey = 28,
    showStartupScreen = 30,
};

// The suggested edit type of a setting, as the core hands it out (an integer).
enum class SuggestedEditType : int32_t {
    string = 0,
    text = 1,
    checkBox = 2,
    dropdown = 3,
    label = 4,
    maskedEditPercentage = 5,
    button = 7,
};

inline int32_t toInt(CategoryType type) {
    return static_cast<int32_t>(type);
}
inline int32_t toInt(SettingsGroupType type) {
    return static_cast<int32_t>(type);
}
inline int32_t toInt(ApplicationSettingKey key) {
    return static_cast<int32_t>(key);
}

} // namespace qvncore
