#pragma once

// The sheet that asks for a workspace's name before creating a new workspace from a clear
// desktop, duplicating the current one, or saving the current, unsaved one. One class does all
// three (WorkspaceNameSheetMode); newWorkspaceSheet(), copyWorkspaceSheet() and
// saveWorkspaceSheet() make it with each mode's default name and placeholder.
//
// Duplicate and Save pass the first-save confirmation and check the workspace's browser session
// first; with disconnected browsers an alert asks before anything is written. The sheet closes,
// with the mode's sound, only when the operation succeeded; a failure leaves it open with its
// text (the confirm button shows its error mark). One press of Return starts at most one
// operation, and none while one runs or with a blank name.
//
// A window-modal dialog, shown with open(); it is made afresh for every presentation.

#include "Managers/BrowserType.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

class AsyncActionButton;
class QLineEdit;

class QPushButton;

enum class WorkspaceNameSheetMode {
    createNew,
    copy,
    save,
};

class WorkspaceNameSheet : public QDialog {
    Q_OBJECT
public:
    WorkspaceNameSheet(WorkspaceNameSheetMode mode, QString defaultName, QString placeholder,
                       QWidget* parent = nullptr);
    ~WorkspaceNameSheet() override;

    static WorkspaceNameSheet* newWorkspaceSheet(QWidget* parent);
    // Its default name is "Copy of " and the current workspace's name.
    static WorkspaceNameSheet* copyWorkspaceSheet(QWidget* parent);
    static WorkspaceNameSheet* saveWorkspaceSheet(QWidget* parent);

    WorkspaceNameSheetMode mode() const { return mode_; }
    QString title() const;
    QString subtitle() const;
    QString symbol() const;
    QString confirmTitle() const;
    QString successMessage() const;
    int successSound() const;

    QString name() const;
    QLineEdit* nameField() const { return field_; }
    AsyncActionButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    QMessageBox* browserWarning() const { return warning_; }
    const std::vector<BrowserType>& disconnectedSessionBrowsers() const {
        return disconnectedSessionBrowsers_;
    }
    // Whether an operation started here is running.
    bool isBusy() const { return busy_; }

    // The Return path of the name field: trims the name and runs the operation without button
    // feedback.
    void handleAction();
    QString buildWarningMessage() const;

    static constexpr int kWidth = 480;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Outcome {
        done,
        failed,
        // Declined confirmation or a browser warning shown: nothing written.
        stopped,
    };

    static QCoro::Task<void> confirmAction(QPointer<WorkspaceNameSheet> sheet);
    static QCoro::Task<void> returnAction(QPointer<WorkspaceNameSheet> sheet, QString name);
    static QCoro::Task<void> anywayAction(QPointer<WorkspaceNameSheet> sheet, QString name);
    // The first-save confirmation and the browser check (copy and save), then the operation.
    static QCoro::Task<Outcome> run(QPointer<WorkspaceNameSheet> sheet, QString name, bool checked);
    static QCoro::Task<bool> perform(WorkspaceNameSheetMode mode, QString name);
    void finishWithSuccess();
    void showBrowserWarning();
    void setBusy(bool busy);
    void updateConfirmEnabled();

    WorkspaceNameSheetMode mode_;
    QLineEdit* field_ = nullptr;
    AsyncActionButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPointer<QMessageBox> warning_;
    std::vector<BrowserType> disconnectedSessionBrowsers_;
    bool busy_ = false;
};
