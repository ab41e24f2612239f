// The program's alerts (message boxes) on a real X server with openbox and xcompmgr, on the
// program's own backends, as a person sees them: each comes up over the window it belongs to,
// or, belonging to none, in front of the program's windows (the Explorer included); the screen
// where it stands shows what it paints (its text, icon and buttons on its background, not what
// lay beneath when it was mapped); real clicks on its buttons answer it. Pictures:
// build/screenshots/x11-alert-*.png.
//
// The screen is read the way a person sees it: the root window, which the compositor paints
// (grabScreen). `xwd -root` is no witness here: it assembles its picture window by window and,
// on this server, shows black or what lay beneath where a newly mapped window stands.

#include "support/X11ScreenCapture.h"
#include "x11/WorkspacesScreenX11Fixture.h"

#include "Components/AsyncActionButton.h"
#include "Components/HotkeyRecorderView.h"
#include "Components/SettingsSection.h"
#include "Components/ValidationErrorAlert.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "NativeDesktopLayer/DesktopControl/PopoutButtons.h"
#include "Windows/BrowserExtensionDialog.h"
#include "Windows/BrowserExtensionDialogWindow.h"
#include "Windows/Settings/SettingControlView.h"
#include "Windows/Settings/SettingsTabView.h"
#include "Windows/SidebarView.h"
#include "Windows/Workspaces/BrowserSessionWarning.h"
#include "Windows/Workspaces/CurrentWorkspaceView.h"
#include "Windows/Workspaces/SavedWorkspaceListView.h"
#include "Windows/Workspaces/SavedWorkspacesSection.h"
#include "Windows/Workspaces/WorkspaceCardView.h"
#include "Windows/Workspaces/WorkspaceNameSheet.h"
#include "Windows/Workspaces/WorkspacesTabView.h"
#include "app/WorkspaceModelWiring.h"
#include "qvncore/Settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quorvane::testing::x11;

bool nearColour(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The share of pixels (of two pictures of one size) that match within the tolerance.
double sameShare(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size() || a.isNull()) {
        return 0.0;
    }
    qsizetype same = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            same += nearColour(a.pixel(x, y), b.pixel(x, y), tolerance) ? 1 : 0;
        }
    }
    return double(same) / (double(a.width()) * a.height());
}

QAbstractButton* alertButton(QMessageBox* alert, const QString& text) {
    if (alert == nullptr) {
        return nullptr;
    }
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

class ProgramAlertsX11Test : public WorkspacesScreenX11Fixture {
protected:
    void TearDown() override {
        BrowserSessionWarning::setSource({});
        WorkspacesScreenX11Fixture::TearDown();
    }

    static HotkeyRecorderView* hotkeyRecorder(qvncore::ApplicationSettingKey key) {
        auto* settings = detailScreen<SettingsTabView>();
        if (settings == nullptr) {
            return nullptr;
        }
        for (SettingsSection* section : settings->sections()) {
            if (section->group().groupType != qvncore::SettingsGroupType::hotkeys) {
                continue;
            }
            for (SettingControlView* row : settings->rows(*section)) {
                if (row->setting()->key == key) {
                    return qobject_cast<HotkeyRecorderView*>(row->control());
                }
            }
        }
        return nullptr;
    }

    // Whether `alert` is mapped and the screen where it stands shows what it paints: the
    // picture Qt renders of it, with its background in its palette's window colour. That picture
    // must hold more than its background and differ from `beneath` (the screen before it came
    // up), so that neither an alert that paints nothing nor a screen still showing what lay
    // beneath can pass. Pictures of the screen and of the alert are kept on failure.
    ::testing::AssertionResult paintedOnScreen(QMessageBox* alert, const QImage& beneath,
                                               const std::string& name) {
        if (!waitFor([&] { return alert != nullptr && alert->isVisible(); })) {
            return ::testing::AssertionFailure() << "the alert is not shown";
        }
        const auto id = static_cast<uint32_t>(alert->winId());
        if (!waitFor([&] { return probe.isViewable(id); })) {
            return ::testing::AssertionFailure() << "the alert's window is not mapped";
        }
        std::optional<Rect> rect;
        QImage shown;
        QImage painted;
        double same = 0.0;
        // Qt paints once the server has exposed the window, and the compositor follows.
        const bool matches = waitFor([&] {
            probe.sync();
            rect = probe.clientRect(id);
            if (!rect) {
                return false;
            }
            painted = alert->grab().toImage().convertToFormat(QImage::Format_RGB32);
            shown = grabScreen(rect);
            same = sameShare(shown, painted, 12);
            return same >= 0.98;
        });
        const QImage under =
            beneath.copy(rect ? rect->x : 0, rect ? rect->y : 0, shown.width(), shown.height());
        const double changed = 1.0 - sameShare(painted, under, 24);
        const QRgb window = alert->palette().color(QPalette::Window).rgb();
        QImage plain(painted.size(), QImage::Format_RGB32);
        plain.fill(window);
        // Its text, icon and buttons: what is not its background.
        const double inked = 1.0 - sameShare(painted, plain, 24);
        const bool background = !shown.isNull() && nearColour(shown.pixel(2, 2), window, 4) &&
                                nearColour(shown.pixel(shown.width() - 3, 2), window, 4);
        if (matches && inked >= 0.05 && changed >= 0.05 && background) {
            return ::testing::AssertionSuccess();
        }
        const std::string dir = QUORVANE_SCREENSHOT_DIR;
        shown.save(QString::fromStdString(dir + "/x11-alert-" + name + "-screen.png"));
        painted.save(QString::fromStdString(dir + "/x11-alert-" + name + "-painted.png"));
        auto failure = ::testing::AssertionFailure();
        if (!rect) {
            return failure << "the alert's window has no place on the screen";
        }
        return failure << "at " << *rect << " the screen matches the alert's own picture in "
                       << same << " of its pixels (wanted 0.98); the alert's picture is not its "
                       << "background in " << inked << " and differs from what lay beneath in "
                       << changed << " (wanted 0.05 each); the screen's corners "
                       << (background ? "are" : "are not") << " in the window colour";
    }

    // A real click on the alert's button, and the alert gone from the screen: unmapped, and no
    // longer painted where it stood (the compositor follows the unmap a moment later, and a
    // picture of the screen taken before would still hold the alert), by as much as the next
    // alert must differ from what lies beneath it.
    bool answer(QMessageBox* alert, const QString& button) {
        QAbstractButton* target = alertButton(alert, button);
        if (target == nullptr) {
            ADD_FAILURE() << "no button " << button.toStdString();
            return false;
        }
        const auto id = static_cast<uint32_t>(alert->winId());
        const std::optional<Rect> rect = probe.clientRect(id);
        const QImage painted = alert->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPointer<QMessageBox> guard(alert);
        return click(target) &&
               waitFor([&] { return (!guard || !guard->isVisible()) && !probe.isViewable(id); }) &&
               (!rect || waitFor([&] { return sameShare(grabScreen(rect), painted, 24) <= 0.95; }));
    }
};

TEST_F(ProgramAlertsX11Test, TheSkipConfirmationPaintsAndItsButtonsAnswerIt) {
    BrowserExtensionDialogWindow& window = BrowserExtensionDialogWindow::shared();
    int dismissed = 0;
    window.show([&] { ++dismissed; });
    const auto dialogWindow = static_cast<uint32_t>(window.window()->winId());
    ASSERT_TRUE(waitFor([&] { return probe.isViewable(dialogWindow); }));
    // The entrance and the fade-in run on the test clock.
    advance(1.0);
    ASSERT_TRUE(waitFor([&] { return probe.opacity(dialogWindow) == 1.0; }));
    BrowserExtensionDialog* dialog = window.dialog();

    // Cancel: back to the dialog, which stays.
    QImage beneath = grabScreen();
    ASSERT_TRUE(click(dialog->skipButton()));
    ASSERT_TRUE(waitFor([&] { return dialog->skipConfirmation() != nullptr; }));
    QMessageBox* alert = dialog->skipConfirmation();
    EXPECT_EQ(alert->text(), "Skip Adapter Setup?");
    EXPECT_TRUE(paintedOnScreen(alert, beneath, "skip-adapter-setup"));
    EXPECT_FALSE(saveScreenshot("x11-alert-skip-adapter-setup").isNull());
    ASSERT_TRUE(answer(alert, "Cancel"));
    runUntilIdle();
    EXPECT_FALSE(dialog->showingSkipConfirmation());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(probe.isViewable(dialogWindow));
    EXPECT_EQ(dismissed, 0);

    // Skip: the dialog is done.
    beneath = grabScreen();
    ASSERT_TRUE(click(dialog->skipButton()));
    ASSERT_TRUE(waitFor([&] { return dialog->skipConfirmation() != nullptr; }));
    alert = dialog->skipConfirmation();
    EXPECT_TRUE(paintedOnScreen(alert, beneath, "skip-adapter-setup-again"));
    ASSERT_TRUE(answer(alert, "Skip"));
    ASSERT_TRUE(waitFor([&] { return !probe.isViewable(dialogWindow); }));
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ProgramAlertsX11Test, EveryOtherAlertPaintsInFrontWhileTheExplorerIsOpen) {
    std::vector<BrowserType> disconnected;
    BrowserSessionWarning::setSource([&] { return disconnected; });
    // The first save's confirmation has tests of its own.
    qvncore::Settings::settings().write<bool>(model().firstSaveCompletedKey(), true);
    ASSERT_TRUE(pressKeys("ctrl+alt+e"));
    ASSERT_TRUE(waitUntilShown());
    CurrentWorkspaceView* current = screen()->currentWorkspaceView();
    // A saved workspace, for its card's delete alert.
    model().setNameTextField("Desk");
    ASSERT_TRUE(click(current->saveActionButton()));
    ASSERT_TRUE(waitFor([&] { return model().workspaces().size() == 1; }));
    // The button shows its success for a while before it takes another press.
    advance(2.0);
    ASSERT_TRUE(
        waitFor([&] { return current->saveActionButton()->state() == AsyncButtonState::idle; }));
    disconnected = {BrowserType::chrome};

    struct Case {
        const char* name;
        // Brings the alert up as the program does, and gives it.
        std::function<QMessageBox*()> open;
        const char* dismiss;
        // After the answer: what else the case opened goes again.
        std::function<void()> after;
    };
    const std::vector<Case> cases = {
        {"save-anyway",
         [&]() -> QMessageBox* {
             model().setNameTextField("Desk");
             if (!click(current->saveActionButton()) ||
                 !waitFor([&] { return current->browserWarning() != nullptr; })) {
                 return nullptr;
             }
             return current->browserWarning();
         },
         "Cancel",
         [] {
         }},
        {"name-sheet-save-anyway",
         [&]() -> QMessageBox* {
             // The sheet's button stands where the Save button is while the name is empty.
             model().setNameTextField(QString());
             WorkspaceNameSheet* sheet = nullptr;
             if (!click(current->saveSheetButton()) || !waitFor([&] {
                     sheet = screen()->saveSheet();
                     return sheet != nullptr && sheet->isVisible() &&
                            probe.isViewable(static_cast<uint32_t>(sheet->winId()));
                 })) {
                 ADD_FAILURE() << "the Save sheet is not shown";
                 return nullptr;
             }
             sheet->nameField()->setText("Desk");
             if (!click(sheet->confirmButton()) ||
                 !waitFor([&] { return sheet->browserWarning() != nullptr; })) {
                 ADD_FAILURE() << "the sheet's button brought no alert";
                 return nullptr;
             }
             return sheet->browserWarning();
         },
         "Cancel",
         [&] {
             WorkspaceNameSheet* sheet = screen()->saveSheet();
             ASSERT_NE(sheet, nullptr);
             ASSERT_TRUE(click(sheet->cancelButton()));
             ASSERT_TRUE(waitFor([&] { return screen()->saveSheet() == nullptr; }));
         }},
        {"delete-workspace", [&]() -> QMessageBox* { return openFirstCardsDeleteConfirmation(); },
         "Cancel",
         [] {
         }},
        {"duplicate-hotkey",
         [&]() -> QMessageBox* {
             // The hotkey fields are in the personalization settings; the Explorer's own hotkey
             // recorded as the dimmer's.
             const SidebarItem personalization =
                 SidebarItem::configCategory(qvncore::CategoryType::personalization);
             HotkeyRecorderView* field = nullptr;
             if (!click(explorer().view()->sidebar()->row(personalization)) || !waitFor([&] {
                     field = hotkeyRecorder(qvncore::ApplicationSettingKey::openExplorerHotkey);
                     return field != nullptr && field->isVisible();
                 })) {
                 ADD_FAILURE() << "no hotkey field";
                 return nullptr;
             }
             if (!click(field) || !waitFor([&] { return field->isRecording(); }) ||
                 !pressKeys("ctrl+alt+d") ||
                 !waitFor([&] { return field->conflictAlert() != nullptr; })) {
                 ADD_FAILURE() << "the recorded hotkey brought no alert";
                 return nullptr;
             }
             return field->conflictAlert();
         },
         "Cancel",
         [] {
         }},
        {"insufficient-space",
         []() -> QMessageBox* {
             PopoutButtons::showInsufficientSpaceWarning("pop out a window");
             runUntilIdle();
             return PopoutButtons::openAlert();
         },
         "OK",
         [] {
         }},
        {"validation-error",
         []() -> QMessageBox* {
             ValidationErrorAlert::open(
                 qvncore::Validation(qvncore::WorkspaceSetting::dimLevel, "Out of range"),
                 "Validation Error");
             QMessageBox* shown = nullptr;
             for (QWidget* window : QApplication::topLevelWidgets()) {
                 auto* alert = qobject_cast<QMessageBox*>(window);
                 if (alert != nullptr && alert->text() == "Validation Error") {
                     shown = alert;
                 }
             }
             return shown;
         },
         "OK",
         [] {
         }},
        {"workspace-failure",
         [] { return WorkspaceModelWiring::showFailure("The workspace could not be found."); },
         "OK",
         [] {
         }},
    };
    for (const Case& alertCase : cases) {
        SCOPED_TRACE(alertCase.name);
        const QImage beneath = grabScreen();
        QMessageBox* alert = alertCase.open();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(paintedOnScreen(alert, beneath, alertCase.name));
        EXPECT_FALSE(saveScreenshot(std::string("x11-alert-") + alertCase.name).isNull());
        ASSERT_TRUE(answer(alert, alertCase.dismiss));
        alertCase.after();
    }
    // Every answer was Cancel: nothing saved or deleted meanwhile.
    runUntilIdle();
    ASSERT_EQ(model().workspaces().size(), 1u);
    EXPECT_EQ(model().workspaces().front().name, "Desk");
}

} // namespace
