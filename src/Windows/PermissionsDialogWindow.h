#pragma once

// The window of the permissions dialog that start-up shows while a permission is missing.
// It completes by itself once both are granted, which posts "allPermissionsGranted" and lets
// start-up go on; closing it before then quits the program.

#include "Windows/Window.h"

class PermissionsDialog;

class PermissionsDialogWindow : public Window {
public:
    static PermissionsDialogWindow& shared();
    PermissionsDialogWindow();

    void show() override;
    // Both granted: posts "allPermissionsGranted" and closes. Otherwise quits the program.
    bool windowShouldClose() override;

    PermissionsDialog* dialog() const { return dialog_; }

private:
    PermissionsDialog* dialog_ = nullptr;
};
