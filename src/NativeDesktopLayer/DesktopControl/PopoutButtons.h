#pragma once

// The two panel buttons that take a window out of its panel, after the panel-button handler's
// enable check:
// - the restore button pops the panel's front window out onto free desktop space beside the
//   panels, at its own size, and remembers the place for the next time;
// - the thumbnail button turns the front window of the panel's tray into a thumbnail card on
//   free desktop space.
// When no space is free the user is told so ("Insufficient Space"), which can be silenced for
// good. Both run after the event tap has answered the press, so the alert may wait for the user.

#include <QString>

#include <cstdint>
#include <optional>

class QMessageBox;

namespace PopoutButtons {

// The user default that silences the alert (a Bool).
inline constexpr const char* suppressSpaceWarningKey = "suppressInsufficientSpaceWarning";

void popOut(uint64_t panelID);
void makeThumbnail(uint64_t panelID);

// The window either button would take: the front window of the panel's tray among those neither
// hidden nor shown as cards (the greatest z-order stamp; 0 never wins). For the pop-out, a
// panel with an empty tray offers its main window instead.
std::optional<uint32_t> frontTrayWindow(uint64_t panelID);

// With the default set, only the insufficient-space sound; otherwise the alert, queued on the
// main queue. `action` completes the alert's sentence ("pop out a window").
void showInsufficientSpaceWarning(const QString& action);
// The alert last shown and still open, for tests; null when none.
QMessageBox* openAlert();

bool isSpaceWarningSuppressed();

} // namespace PopoutButtons
