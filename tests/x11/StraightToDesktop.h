#pragma once

// Driving the real program from an X11 test: its start (straight to the desktop, or by the
// start-up screens a case asks for), and the panels made to take windows by the panel-count
// hotkey.

#include "support/X11TestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::testing::x11 {

// Stores the settings for the program's next start: no movie, the start-up choice only with
// `startupChoice`, the adapter dialog only with `adapterDialog`; and closes the core so that
// every write is in the database before the program reads it.
void prepareStartup(bool startupChoice, bool adapterDialog);

// The same for a start straight to the desktop: no movie, no start-up choice, no adapter dialog.
void skipStartupScreens();

// Steps the panel count by its hotkey (Ctrl+Alt+P on `display`) until every window of
// `inPanels` left its place; whether they all did.
bool stepPanelsUntilMoved(X11Probe& probe, const std::string& display,
                          const std::vector<uint32_t>& inPanels);

} // namespace quorvane::testing::x11
