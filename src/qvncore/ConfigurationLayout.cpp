#include "qvncore/ConfigurationLayout.h"

namespace qvncore {

namespace {

using Edit = SuggestedEditType;
using Key = ApplicationSettingKey;
using Group = SettingsGroupType;

SettingDefinition hotkey(Key key, std::string name, std::string label, std::string description,
                         std::string shortcut) {
    return {key,
            std::move(name),
            std::move(label),
            std::move(description),
            Edit::string,
            std::move(shortcut),
            true,
            false};
}

SettingDefinition voiceSwitch(Key key, std::string name, std::string label,
                              std::string description) {
    return {
        key,  std::move(name), std::move(label), std::move(description), Edit::checkBox, "1", true,
        false};
}

ConfigurationLayout makeDefaultLayout() {
    ConfigurationLayout layout;

    layout.push_back({CategoryType::audio,
                      "audio",
                      "Audio",
                      {
                          {Group::workspaceSounds,
                           "workspaceSounds",
                           "Workspace Sounds",
                           "Sound feedback for panels and windows.",
                           true,
                           true,
                           {},
                           false},
                          {Group::explorerSounds,
                           "explorerSounds",
                           "Explorer Sounds",
                           "Sound feedback for the Explorer's controls.",
                           true,
                           true,
                           {},
                           false},
                      }});

    layout.push_back(
        {CategoryType::visual,
         "visual",
         "Visual",
         {
             {Group::systemAppearance,
              "systemAppearance",
              "System Appearance",
              "How the system presents applications.",
              false,
              true,
              {},
              false},
             {Group::workspaceAudioVisual,
              "workspaceAudioVisual",
              "Workspace Audio and Visual",
              "Audio and visual settings that each workspace can keep for itself.",
              false,
              true,
              {}},
             {Group::desktopIcons,
              "desktopIcons",
              "Desktop Icons",
              "Show the icons on the desktop.",
              true,
              true,
              {},
              false},
             {Group::tooltips,
              "tooltips",
              "Tooltips",
              "Show help when the pointer rests on a control.",
              true,
              true,
              {}},
             {Group::focalRegion,
              "focalRegion",
              "Focal Region",
              "The panel arrangement in the middle of the screen and the dimmed desktop around it.",
              false,
              true,
              {
                  {Key::dimLevel, "dimLevel", "Dimmer Level",
                   "How strongly the desktop around the panels is dimmed, in percent.",
                   Edit::maskedEditPercentage, "40", true, false},
              }},
         }});

    layout.push_back(
        {CategoryType::personalization,
         "personalization",
         "Personalization",
         {
             {Group::startup,
              "startup",
              "Startup",
              "What happens when Quorvane starts.",
              false,
              true,
              {
                  {Key::playStartupAnimation, "playStartupAnimation", "Play Startup Animation",
                   "Play the opening animation at start.", Edit::checkBox, "1", true, false},
                  {Key::showStartupScreen, "showStartupScreen", "Show Startup Screen",
                   "Ask how to begin the session at start.", Edit::checkBox, "1", true, false},
              }},
             {Group::hotkeys,
              "hotkeys",
              "Hotkeys",
              "Keyboard shortcuts that work in every application.",
              true,
              true,
              {
                  hotkey(Key::cyclePanelCountHotkey, "cyclePanelCountHotkey", "Cycle Panel Count",
                         "Switch between one, two and three panels.", "Ctrl+Alt+P"),
                  hotkey(Key::cycleDimmingHotkey, "cycleDimmingHotkey", "Cycle Dimming",
                         "Step through the dimmer levels.", "Ctrl+Alt+D"),
                  hotkey(Key::desktopLightHotkey, "desktopLightHotkey", "Desktop Light",
                         "Turn the dimming of the desktop off and on.", "Ctrl+Alt+L"),
                  hotkey(Key::previousWorkspaceHotkey, "previousWorkspaceHotkey",
                         "Previous Workspace", "Open the previous workspace.", "Ctrl+Alt+Left"),
                  hotkey(Key::nextWorkspaceHotkey, "nextWorkspaceHotkey", "Next Workspace",
                         "Open the next workspace.", "Ctrl+Alt+Right"),
                  hotkey(Key::openExplorerHotkey, "openExplorerHotkey", "Open Explorer",
                         "Show or hide the Explorer.", "Ctrl+Alt+E"),
                  hotkey(Key::reloadWorkspaceHotkey, "reloadWorkspaceHotkey", "Reload Workspace",
                         "Open the current workspace again as it was saved.", "Ctrl+Alt+R"),
                  hotkey(Key::saveWorkspaceHotkey, "saveWorkspaceHotkey", "Save Workspace",
                         "Save the current workspace.", "Ctrl+Alt+S"),
              }},
             {Group::explorerFocus,
              "explorerFocus",
              "Explorer Focus",
              "Blur the desktop while the Explorer is open.",
              true,
              true,
              {},
              false},
             {Group::about, "about", "About", "Version and help.", false, true, {}, false},
         }});

    layout.push_back(
        {CategoryType::previewFeatures,
         "previewFeatures",
         "Preview Features",
         {
             {Group::voiceCommands,
              "voiceCommands",
              "Voice Commands",
              "Control workspaces and panels by voice. Uses the microphone.",
              true,
              false,
              {
                  voiceSwitch(Key::panelSetting0, "panelSetting0", "Dimming Commands",
                              "Change the dimmer level by voice."),
                  voiceSwitch(Key::panelSetting1, "panelSetting1", "Desktop Light On Command",
                              "Turn the desktop light on by voice."),
                  voiceSwitch(Key::panelSetting2, "panelSetting2", "Desktop Light Off Command",
                              "Turn the desktop light off by voice."),
                  voiceSwitch(Key::panelArrangementVoiceCommands, "panelArrangementVoiceCommands",
                              "Panel Arrangement Commands",
                              "Choose one, two or three panels by voice."),
                  voiceSwitch(Key::focusDesktopVoiceCommand, "focusDesktopVoiceCommand",
                              "Focus Desktop Command", "Bring the desktop layer forward by voice."),
              }},
         }});

    return layout;
}

} // namespace

const ConfigurationLayout& defaultConfigurationLayout() {
    static const ConfigurationLayout layout = makeDefaultLayout();
    return layout;
}

} // namespace qvncore
