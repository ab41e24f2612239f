#pragma once

// Gives an alert's message room to read as sentences: a message box is as narrow as its title
// and buttons, which wrapped a short message every few words, down to a workspace name torn in
// two ("'Temp /" on one line, "Three'" on the next). Call before the alert shows.

class QMessageBox;

namespace AlertWidth {

// The width the message takes at least, before it wraps.
constexpr int kMessageWidth = 340;

void widen(QMessageBox& alert);

} // namespace AlertWidth
