#pragma once

// An alert of the program that belongs to none of its windows (a message box without a parent:
// a failed workspace operation, a rejected setting, no space for a window). Left at the normal
// level it would stand behind the program's own windows above that level (the Explorer, the
// desktop layer's chrome) and be mapped, focused and invisible. It stands in front of them
// instead, kept there by the program's window levels while it is shown.

#include "platform/WindowLevels.h"

class QMessageBox;

namespace StandaloneAlert {

// In front of the Explorer and the dialogs of the program, with its system error dialog.
inline constexpr int kLevel = platform::NSWindowLevel::statusBar + 2;

// Call before the alert is shown, however it is shown (open() or exec()).
void standInFront(QMessageBox& alert);

} // namespace StandaloneAlert
