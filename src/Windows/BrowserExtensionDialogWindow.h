#pragma once

// The window of the one-time adapter dialog that start-up shows when installed browsers lack
// their adapters. show(onDismiss) presents it and calls `onDismiss` once the user has left it
// (Continue, Skip or a close request, all alike), after the window is hidden. A show while the
// dialog is already up leaves it as it is and calls that second `onDismiss` at once, so no
// caller waits for a dialog it did not open.

#include "Windows/Window.h"

#include <functional>

class BrowserExtensionDialog;
class QScrollArea;

class BrowserExtensionDialogWindow : public Window {
public:
    static BrowserExtensionDialogWindow& shared();
    BrowserExtensionDialogWindow();

    void show(std::function<void()> onDismiss);
    bool windowShouldClose() override;

    bool isActive() const { return isActive_; }
    BrowserExtensionDialog* dialog() const { return dialog_; }

private:
    void handleCompletion();

    std::function<void()> onDismiss_;
    bool isActive_ = false;
    BrowserExtensionDialog* dialog_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};
