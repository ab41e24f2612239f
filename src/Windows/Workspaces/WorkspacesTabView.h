#pragma once

// The Workspaces screen of the Explorer: in one scroll area, the current workspace (preview,
// name, tags, New / Duplicate / Save) above the saved workspaces (search, tag filter, cards).
// It presents the four sheets of the screen (Edit, New, Copy, Save) while the list model's flag
// of each is set, each sheet made afresh, and clears the flag when the sheet is dismissed.
//
// The Explorer builds it with a capture of the desktop taken at that moment (the preview's
// first picture and the live picture of the current workspace's card).

#include "qvncore/Screenshot.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>

class CurrentWorkspaceView;
class EditWorkspaceSheet;
class QDialog;
class SavedWorkspacesSection;
class WorkspaceNameSheet;

class WorkspacesTabView : public QScrollArea {
    Q_OBJECT
public:
    explicit WorkspacesTabView(qvncore::Screenshot currentScreenshot, QWidget* parent = nullptr);
    ~WorkspacesTabView() override;

    const qvncore::Screenshot& currentScreenshot() const { return currentScreenshot_; }
    CurrentWorkspaceView* currentWorkspaceView() const { return current_; }
    SavedWorkspacesSection* savedWorkspacesSection() const { return saved_; }

    // The sheets shown now; none while closed.
    EditWorkspaceSheet* editSheet() const;
    WorkspaceNameSheet* newSheet() const;
    WorkspaceNameSheet* copySheet() const;
    WorkspaceNameSheet* saveSheet() const;

private:
    struct SheetSlot {
        QPointer<QDialog> sheet;
        std::function<bool()> flag;
        std::function<QDialog*()> make;
        std::function<void()> dismissed;
    };
    void follow(SheetSlot& slot);

    qvncore::Screenshot currentScreenshot_;
    CurrentWorkspaceView* current_ = nullptr;
    SavedWorkspacesSection* saved_ = nullptr;
    SheetSlot edit_;
    SheetSlot new_;
    SheetSlot copy_;
    SheetSlot save_;
};
