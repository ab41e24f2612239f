// What the services ask of a screen reaches it once the screens are installed, as the program
// does at launch: the system-error dialog, the first-save dialog, the validation alert and the
// About window.

#include "Windows/ScreenPresenters.h"

#include "ExplorerTabs/FirstSaveConfirmation.h"
#include "ExplorerTabs/ValidationAlertPresenter.h"
#include "Managers/MenuBarServices.h"
#include "Utilities/SystemErrorDialog.h"
#include "Windows/AboutWindow.h"
#include "Windows/FirstSaveDialogWindow.h"
#include "Windows/SystemErrorDialogWindow.h"
#include "support/QuorvaneTest.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Checks the wiring between service interfaces and their windows: install() first, then each
// service is asked and the screen it should reach is inspected.
class ScreenPresentersTest : public quorvane::testing::QuorvaneTest {
protected:
    // Validation alerts are found among the application's top-level widgets, because present()
    // hands back no pointer to the box. Hidden boxes are skipped, so one that is closed but not
    // yet deleted does not count.
    static std::vector<QMessageBox*> visibleAlerts() {
        std::vector<QMessageBox*> out;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                out.push_back(box);
            }
        }
        return out;
    }
};

TEST_F(ScreenPresentersTest, EachServiceReachesItsScreen) {
    ScreenPresenters::install();
    // Compares identity: the installed service must be the shared window itself, seen through its
    // base class.
    EXPECT_EQ(SystemErrorDialog::installed(),
              static_cast<SystemErrorDialog*>(&SystemErrorDialogWindow::shared()));
    EXPECT_EQ(FirstSaveConfirmation::installed(),
              static_cast<FirstSaveConfirmation*>(&FirstSaveDialogWindow::shared()));

    MenuBarServices::standard().showAbout();
    EXPECT_TRUE(AboutWindow::shared().isVisible());
    AboutWindow::shared().hide();

    // No alert may be open beforehand, or the count of one below would prove nothing.
    ASSERT_TRUE(visibleAlerts().empty());
    ASSERT_TRUE(ValidationAlertPresenter::present(
        qvncore::Validation(qvncore::WorkspaceSetting::storage, "The disk is full."),
        "Validation Error"));
    const auto alerts = visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u) << "shown, and the caller goes on without waiting";
    EXPECT_EQ(alerts[0]->text(), "Validation Error");
    // The storage setting supplies the "Saving: " prefix; the rest is the message passed in.
    EXPECT_EQ(alerts[0]->informativeText(), "Saving: The disk is full.");
    alerts[0]->close();
    // Deferred deletions normally wait for an event loop, so they are delivered here by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(visibleAlerts().empty());
}

} // namespace
