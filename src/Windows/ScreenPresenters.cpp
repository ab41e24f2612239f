/*
 * Hands each service a function to call when it needs its screen; the shared() calls sit inside
 * those functions, so they run only when a service asks.
 */
#include "Windows/ScreenPresenters.h"

#include "Components/ValidationErrorAlert.h"
#include "ExplorerTabs/FirstSaveConfirmation.h"
#include "ExplorerTabs/ValidationAlertPresenter.h"
#include "Managers/MenuBarServices.h"
#include "Utilities/SystemErrorDialog.h"
#include "Windows/AboutWindow.h"
#include "Windows/FirstSaveDialogWindow.h"
#include "Windows/SystemErrorDialogWindow.h"

void ScreenPresenters::install() {
    SystemErrorDialog::install(
        []() -> SystemErrorDialog& { return SystemErrorDialogWindow::shared(); });
    FirstSaveConfirmation::install(
        []() -> FirstSaveConfirmation& { return FirstSaveDialogWindow::shared(); });
    // Passed as a plain function pointer, since the alert is opened by a static call rather than
    // through a shared window object.
    ValidationAlertPresenter::install(&ValidationErrorAlert::open);
    MenuBarServices::setAboutPresenter([] { AboutWindow::shared().show(); });
}
