#pragma once

// Connects the workspace list model's announcements to the shell: the tray menu rebuilds its
// recent workspaces whenever the model asks (a save, a delete, an edit), and a workspace
// operation that failed (from the tray, a hotkey or a voice command) is shown to the user in an
// alert, not only logged. Made once, by the final wiring of start-up.

#include <QString>

class QMessageBox;

namespace WorkspaceModelWiring {

void connect();
// The alert for a failed workspace operation, shown and left (nothing waits for it).
QMessageBox* showFailure(const QString& message);

} // namespace WorkspaceModelWiring
