/*
 * Writes the start-up settings into the program's stores and drives its panel-count hotkey from
 * outside through xdotool. The stepping helper judges success by window rectangles read from the
 * server, not by the program's state.
 */
#include "x11/StraightToDesktop.h"

#include "Managers/SettingsManager.h"
#include "qvncore/Core.h"
#include "qvncore/Settings.h"

#include <algorithm>
#include <map>

namespace quorvane::testing::x11 {

namespace {

void setStartupSetting(qvncore::ApplicationSettingKey key, bool on) {
    SettingsManager::shared()
        .getSetting(qvncore::CategoryType::personalization, qvncore::SettingsGroupType::startup,
                    key)
        .setValue<std::string>(on ? "1" : "0");
}

} // namespace

void prepareStartup(bool startupChoice, bool adapterDialog) {
    setStartupSetting(qvncore::ApplicationSettingKey::playStartupAnimation, false);
    setStartupSetting(qvncore::ApplicationSettingKey::showStartupScreen, startupChoice);
    // The stored flag is the inverse of the argument: asking for the dialog writes false.
    qvncore::Settings::settings().write<bool>("hasShownBrowserAdapterDialog", !adapterDialog);
    qvncore::Core::deinit();
}

void skipStartupScreens() {
    prepareStartup(/*startupChoice*/ false, /*adapterDialog*/ false);
}

bool stepPanelsUntilMoved(X11Probe& probe, const std::string& display,
                          const std::vector<uint32_t>& inPanels) {
    std::map<uint32_t, Rect> before;
    for (const uint32_t window : inPanels) {
        before[window] = probe.clientRect(window).value_or(Rect{});
    }
    // Compares with the starting rectangles, not the previous step's; a window without a rectangle
    // now counts as unmoved.
    const auto allMoved = [&] {
        return std::all_of(inPanels.begin(), inPanels.end(), [&](uint32_t window) {
            const auto now = probe.clientRect(window);
            return now && !nearlyEqual(*now, before.at(window));
        });
    };
    // At most six presses, each given up to 2 s; an empty list needs none.
    for (int press = 0; press < 6 && !allMoved(); ++press) {
        runCommand("xdotool", {"key", "--clearmodifiers", "ctrl+alt+p"}, display);
        waitUntil(allMoved, 2s, &probe);
    }
    return allMoved();
}

} // namespace quorvane::testing::x11
