#pragma once

// What a settings row tells that a person could not see otherwise: that the dimmer level does
// nothing while no compositing manager runs (nothing is dimmed then; only the panels' chrome is
// drawn), and that a hotkey the window system refused does nothing when pressed. The log says
// both too, but nobody looking at the settings reads the log. Each notice comes and goes with
// its cause: a compositor starting or ending, the hotkeys registered again.

#include <QString>

class SettingControlView;
class SettingData;

namespace SettingNotice {

// The row's notice as things stand now; empty for none.
QString text(const SettingData& setting);

// Shows the notice of `view`'s setting and keeps it current while the view lives; a setting
// that never has one is left alone.
void follow(SettingControlView& view);

} // namespace SettingNotice
