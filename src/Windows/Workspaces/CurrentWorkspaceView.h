#pragma once

// The upper panel of the Workspaces screen: a preview of the desktop, the current workspace's
// name and tags, and the buttons New, Duplicate and Save (with a warning button while browsers
// of the workspace's session are disconnected).
//
// Save with a name saves at once (after the first-save confirmation); without a name it opens
// the Save sheet. Duplicate opens the Copy sheet after the confirmation. Where browsers of the
// session are disconnected, an alert asks before the save or the copy is made. "Saved" and the
// save sound follow a save that succeeded; a failed one shows the button's error mark.
//
// The preview shows the screen's desktop capture; a new thumbnail trigger of the list model
// captures the desktop again.

#include "Components/DecorationCache.h"
#include "Components/ElidingLineEdit.h"
#include "Managers/BrowserType.h"
#include "platform/NotificationCenter.h"
#include "qvncore/Screenshot.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class AsyncActionButton;
class QHBoxLayout;

class QPushButton;
class TextFieldSelector;
class WorkspaceTagsField;
class WorkspaceThumbnailView;

class CurrentWorkspaceView : public QWidget {
    Q_OBJECT
public:
    // `currentScreenshot` is the screen's capture; the panel replaces it when it captures again.
    CurrentWorkspaceView(qvncore::Screenshot* currentScreenshot, QWidget* parent = nullptr);
    ~CurrentWorkspaceView() override;

    // Reads the disconnected browsers of the session again.
    void refreshDisconnectedBrowsers();
    const std::vector<BrowserType>& disconnectedSessionBrowsers() const {
        return disconnectedSessionBrowsers_;
    }
    QString buildWarningMessage() const;

    WorkspaceThumbnailView* preview() const { return preview_; }
    ElidingLineEdit* nameField() const { return nameField_; }
    WorkspaceTagsField* tagsField() const { return tagsField_; }
    QPushButton* browserWarningButton() const { return warningButton_; }
    QPushButton* newButton() const { return newButton_; }
    QPushButton* duplicateButton() const { return duplicateButton_; }
    // One of the two forms of Save is shown: the action button (with a name) or the plain
    // button that opens the Save sheet.
    AsyncActionButton* saveActionButton() const { return saveAction_; }
    QPushButton* saveSheetButton() const { return saveSheet_; }
    QMessageBox* browserWarning() const { return warning_; }
    bool hasPendingSaveAction() const { return static_cast<bool>(pendingSaveAction_); }

    // What the Duplicate button does.
    void duplicate();

    // The panel's still look (its rounded fill and outline, the preview's shadow), drawn
    // directly: what its cached picture shows.
    void paintDecoration(QPainter& painter) const;
    const DecorationCache& decorationCache() const { return decoration_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    using PendingAction = std::function<QCoro::Task<bool>()>;

    static QCoro::Task<void> duplicateTask(QPointer<CurrentWorkspaceView> view);
    static QCoro::Task<void> saveWithValidName(QPointer<CurrentWorkspaceView> view);
    static QCoro::Task<void> runPending(PendingAction action);
    void showBrowserWarning(PendingAction action);
    void regrab();
    void refreshName();
    // The field's tooltip: the whole name, then what the field is for.
    void refreshNameHelp();
    void refreshTags();
    void refreshButtons();

    qvncore::Screenshot* currentScreenshot_;
    DecorationCache decoration_;
    std::vector<BrowserType> disconnectedSessionBrowsers_;
    PendingAction pendingSaveAction_;

    WorkspaceThumbnailView* preview_ = nullptr;
    QWidget* previewFrame_ = nullptr;
    ElidingLineEdit* nameField_ = nullptr;
    WorkspaceTagsField* tagsField_ = nullptr;
    TextFieldSelector* selector_ = nullptr;
    QHBoxLayout* actions_ = nullptr;
    QPushButton* warningButton_ = nullptr;
    QPushButton* newButton_ = nullptr;
    QPushButton* duplicateButton_ = nullptr;
    AsyncActionButton* saveAction_ = nullptr;
    QPushButton* saveSheet_ = nullptr;
    QPointer<QMessageBox> warning_;
    platform::ScopedObserver tabObserver_;
};
