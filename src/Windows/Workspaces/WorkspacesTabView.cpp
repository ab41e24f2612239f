#include "Windows/Workspaces/WorkspacesTabView.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/ScrollFocus.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Windows/Workspaces/CurrentWorkspaceView.h"
#include "Windows/Workspaces/EditWorkspaceSheet.h"
#include "Windows/Workspaces/SavedWorkspacesSection.h"
#include "Windows/Workspaces/WorkspaceNameSheet.h"

#include <QVBoxLayout>

WorkspacesTabView::WorkspacesTabView(qvncore::Screenshot currentScreenshot, QWidget* parent)
    : QScrollArea(parent)
    , currentScreenshot_(std::move(currentScreenshot)) {
    auto& model = WorkspacesTabViewModel::shared();
    setObjectName(QStringLiteral("WorkspacesTabView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollFocus::keepFocusInView(this);
    QPalette p = palette();
    p.setColor(QPalette::Window, DesignSystem::Colors::windowBackground().resolve(p));
    setPalette(p);
    setBackgroundRole(QPalette::Window);

    auto* content = new QWidget(this);
    content->setAutoFillBackground(true);
    content->setPalette(p);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    current_ = new CurrentWorkspaceView(&currentScreenshot_, content);
    column->addWidget(current_);
    saved_ = new SavedWorkspacesSection(currentScreenshot_, content);
    column->addWidget(saved_);
    column->addStretch(1);
    setWidget(content);

    edit_ = {nullptr, [] { return WorkspacesTabViewModel::shared().isEditWorkspaceDialogActive(); },
             [this] { return new EditWorkspaceSheet(this); },
             [] {
                 auto& m = WorkspacesTabViewModel::shared();
                 if (m.isEditWorkspaceDialogActive()) {
                     m.cancelEditingWorkspace();
                 }
             }};
    new_ = {nullptr, [] { return WorkspacesTabViewModel::shared().isNewWorkspaceDialogActive(); },
            [this] { return WorkspaceNameSheet::newWorkspaceSheet(this); },
            [] {
                WorkspacesTabViewModel::shared().setIsNewWorkspaceDialogActive(false);
            }};
    copy_ = {nullptr, [] { return WorkspacesTabViewModel::shared().isCopyWorkspaceDialogActive(); },
             [this] { return WorkspaceNameSheet::copyWorkspaceSheet(this); },
             [] {
                 WorkspacesTabViewModel::shared().setIsCopyWorkspaceDialogActive(false);
             }};
    save_ = {nullptr, [] { return WorkspacesTabViewModel::shared().isSaveWorkspaceDialogActive(); },
             [this] { return WorkspaceNameSheet::saveWorkspaceSheet(this); },
             [] {
                 WorkspacesTabViewModel::shared().setIsSaveWorkspaceDialogActive(false);
             }};
    connect(&model, &WorkspacesTabViewModel::isEditWorkspaceDialogActiveChanged, this,
            [this] { follow(edit_); });
    connect(&model, &WorkspacesTabViewModel::isNewWorkspaceDialogActiveChanged, this,
            [this] { follow(new_); });
    connect(&model, &WorkspacesTabViewModel::isCopyWorkspaceDialogActiveChanged, this,
            [this] { follow(copy_); });
    connect(&model, &WorkspacesTabViewModel::isSaveWorkspaceDialogActiveChanged, this,
            [this] { follow(save_); });
    for (SheetSlot* slot : {&edit_, &new_, &copy_, &save_}) {
        follow(*slot);
    }
}

WorkspacesTabView::~WorkspacesTabView() {
    // Sheets go with the screen; their flags are left for the next screen to present.
    for (SheetSlot* slot : {&edit_, &new_, &copy_, &save_}) {
        if (slot->sheet) {
            slot->sheet->disconnect(this);
            delete slot->sheet;
        }
    }
}

void WorkspacesTabView::follow(SheetSlot& slot) {
    const bool wanted = slot.flag();
    if (wanted && !slot.sheet) {
        QDialog* sheet = slot.make();
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        slot.sheet = sheet;
        SheetSlot* target = &slot;
        connect(sheet, &QDialog::finished, this, [this, target] {
            target->sheet = nullptr;
            target->dismissed();
        });
        sheet->open();
    } else if (!wanted && slot.sheet) {
        QPointer<QDialog> sheet = slot.sheet;
        slot.sheet = nullptr;
        sheet->disconnect(this);
        sheet->close();
    }
}

EditWorkspaceSheet* WorkspacesTabView::editSheet() const {
    return qobject_cast<EditWorkspaceSheet*>(edit_.sheet.data());
}

WorkspaceNameSheet* WorkspacesTabView::newSheet() const {
    return qobject_cast<WorkspaceNameSheet*>(new_.sheet.data());
}

WorkspaceNameSheet* WorkspacesTabView::copySheet() const {
    return qobject_cast<WorkspaceNameSheet*>(copy_.sheet.data());
}

WorkspaceNameSheet* WorkspacesTabView::saveSheet() const {
    return qobject_cast<WorkspaceNameSheet*>(save_.sheet.data());
}
