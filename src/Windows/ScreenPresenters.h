#pragma once

// Connects the services to the screens that show what they ask for. The services know only
// their own interfaces: the system-error dialog (Utilities/SystemErrorDialog.h), the first-save
// confirmation (ExplorerTabs/FirstSaveConfirmation.h), the validation alert
// (ExplorerTabs/ValidationAlertPresenter.h) and the tray menu's About (MenuBarServices). The
// application installs the screens behind them once at launch; a shared-instance reset forgets
// them, so test programs of the screens install them again after each reset.

class ScreenPresenters {
public:
    static void install();
};
