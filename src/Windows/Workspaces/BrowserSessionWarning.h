#pragma once

// The warning shown before a save or a copy while browsers that took part in the workspace's
// browser session are disconnected (their tabs would not be brought up to date): where the list
// of those browsers comes from, and the alert's message.

#include "Managers/BrowserType.h"

#include <QString>

#include <functional>
#include <vector>

namespace BrowserSessionWarning {

// "Safari is part of this workspace session but currently disconnected. Tabs from Safari won't
// be updated when saving."; for several browsers "A and B are ..." or "A, B, and C are ..." with
// "these browsers"; "All browser sessions are connected." for none. Each browser goes by the name
// of the one installed here (BrowserDetection::displayName: Chromium for Chrome's row when that
// is Chromium).
QString buildWarningMessage(const std::vector<BrowserType>& browsers);

// The disconnected browsers of the current workspace's session, from the browser detection.
std::vector<BrowserType> disconnectedSessionBrowsers();
// Replaces where the list comes from (tests script it); an empty function restores it.
void setSource(std::function<std::vector<BrowserType>()> source);

constexpr const char* kTitle = "Some Browser Tabs Won't Be Saved";

} // namespace BrowserSessionWarning
