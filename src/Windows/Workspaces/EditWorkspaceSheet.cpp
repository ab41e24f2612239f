/*
 * Edits a draft of a workspace's name and tags that lives in the sheet, filled from the model's
 * edited workspace during construction. Typing and the tag handlers change the draft, and the
 * model sees none of it until Save. Save hands copies of the draft to a static coroutine, which
 * tells the button the outcome by returning or throwing, while error messages come separately
 * through a model signal. Cancel, the close button and Escape all ask the model to end the editing
 * instead of closing the dialog here.
 */
#include "Windows/Workspaces/EditWorkspaceSheet.h"
#include "Windows/Workspaces/SheetHeight.h"

#include "Components/AsyncActionButton.h"
#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/SeparatorLine.h"
#include "Components/StyledLabel.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Windows/Workspaces/SymbolButton.h"
#include "Windows/Workspaces/WorkspaceTags.h"
#include "Windows/Workspaces/WorkspaceTagsField.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

void playExplorerSound(qvncore::SystemSound sound) {
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(sound));
}

} // namespace

EditWorkspaceSheet::EditWorkspaceSheet(QWidget* parent)
    : QDialog(parent) {
    auto& model = WorkspacesTabViewModel::shared();
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Edit Workspace"));
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    QPalette p = palette();
    // The automatic background fill uses the Window colour, so that role is changed in a copy of
    // the palette and the copy is set back.
    p.setColor(QPalette::Window, SystemColor(SystemColor::Role::controlBackground).resolve(p));
    setPalette(p);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    conditionalHelp(header, QStringLiteral("Shows controls for editing a workspace. Rename it or "
                                           "edit its tags."));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->addWidget(new StyledLabel(QStringLiteral("Edit Workspace"),
                                         systemFont(16, QFont::DemiBold),
                                         DesignSystem::Colors::primary(), header));
    headerRow->addStretch(1);
    close_ = new SymbolButton(QStringLiteral("xmark.circle.fill"), 18,
                              DesignSystem::Colors::secondary(), header);
    connect(close_, &QAbstractButton::clicked, this,
            [] { WorkspacesTabViewModel::shared().cancelEditingWorkspace(); });
    headerRow->addWidget(close_);
    column->addWidget(header);
    column->addWidget(separatorLine(this));

    auto* content = new QVBoxLayout();
    content->setContentsMargins(16, 16, 16, 16);
    content->setSpacing(16);
    auto* nameBlock = new QVBoxLayout();
    nameBlock->setSpacing(4);
    nameField_ = new QLineEdit(this);
    nameField_->setFrame(false);
    nameField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    nameField_->setFont(DesignSystem::Typography::title3());
    nameField_->setPlaceholderText(QStringLiteral("Workspace name"));
    conditionalHelp(nameField_, QStringLiteral("The name of the workspace."));
    // Fires for typing but not for setText, so code that fills the field has to set name_ itself.
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        name_ = text;
        updateSaveEnabled();
    });
    // Return plays its sound and saves nothing.
    connect(nameField_, &QLineEdit::returnPressed, this,
            [] { playExplorerSound(qvncore::SystemSound::workspaceAction); });
    nameBlock->addWidget(nameField_);
    nameBlock->addWidget(separatorLine(this));
    content->addLayout(nameBlock);
    // Starts empty; the tags are filled in further down. The handlers change the sheet's draft,
    // not the model's tags.
    tagsField_ = new WorkspaceTagsField({}, QString(),
                                        {[this](const QString& text) { tagTextField_ = text; },
                                         [this] { addTag(); },
                                         [this](const QString& tag) {
                                             removeTag(tag);
                                         }},
                                        this);
    content->addWidget(tagsField_);
    error_ = new StyledLabel(QString(), DesignSystem::Typography::caption(),
                             DesignSystem::Colors::error(), this);
    error_->setWordWrap(true);
    error_->hide();
    content->addWidget(error_);
    column->addLayout(content);
    column->addWidget(separatorLine(this));

    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(8);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and Return could then press
    // Cancel from another field.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this,
            [] { WorkspacesTabViewModel::shared().cancelEditingWorkspace(); });
    footer->addWidget(cancel_);
    footer->addStretch(1);
    const QPointer<EditWorkspaceSheet> self(this);
    // The handler has to return a task even when the sheet is gone. It then passes empty values,
    // which are not used because saveAction throws first. Otherwise the draft is copied, so typing
    // during a save does not change what is being saved.
    save_ = new AsyncActionButton(
        QStringLiteral("Save"), QStringLiteral("checkmark"), QStringLiteral("Saved"),
        QStringLiteral("checkmark.circle.fill"), AsyncButtonStyle::borderedProminent, true,
        [] { playExplorerSound(qvncore::SystemSound::workspaceSaved); },
        [self] {
            if (!self) {
                return saveAction(self, QString(), QStringList());
            }
            return saveAction(self, self->name_, self->tags_);
        },
        this);
    footer->addWidget(save_);
    column->addLayout(footer);
    SheetHeight::followContent(*this);

    // Filled from the edited workspace when shown; with none, everything stays empty.
    if (const auto& editing = model.editingWorkspace()) {
        name_ = editing->name;
        nameField_->setText(name_);
        setTags(editing->tags);
        tagTextField_.clear();
        tagsField_->setTagText(QString());
    }
    // Has to follow the filling: it enables Save for a name that was loaded and disables it when
    // there is none.
    updateSaveEnabled();
    connect(&model, &WorkspacesTabViewModel::editErrorMessageChanged, this,
            &EditWorkspaceSheet::showError);
}

void EditWorkspaceSheet::setTags(const QStringList& tags) {
    // The draft and the field are updated together here, so tag changes should go through this
    // method to keep them equal.
    tags_ = tags;
    tagsField_->setTags(tags_);
}

void EditWorkspaceSheet::addTag() {
    // Spaces around the tag are dropped, so "  work " is added as "work". A blank tag or one
    // already in the list adds nothing, plays no sound and leaves the typed text in place.
    const QString tag = tagTextField_.trimmed();
    if (tag.isEmpty() || WorkspaceTags::contains(tags_, tag)) {
        return;
    }
    playExplorerSound(qvncore::SystemSound::tagAdded);
    QStringList tags = tags_;
    tags.push_back(tag);
    setTags(tags);
    // The draft text and the field each hold a copy, so both are cleared.
    tagTextField_.clear();
    tagsField_->setTagText(QString());
}

void EditWorkspaceSheet::removeTag(const QString& tag) {
    setTags(WorkspaceTags::removing(tags_, tag));
    playExplorerSound(qvncore::SystemSound::tagRemoved);
}

void EditWorkspaceSheet::updateSaveEnabled() {
    // A name made of spaces counts as empty. Trimming serves this test alone; Save passes the name
    // as typed.
    save_->setIsDisabled(name_.trimmed().isEmpty());
}

QString EditWorkspaceSheet::errorText() const {
    // Asks whether the label is hidden relative to the sheet, so the answer is right even while
    // the sheet itself is not on screen.
    return error_->isVisibleTo(this) ? error_->text() : QString();
}

void EditWorkspaceSheet::showError() {
    const QString& message = WorkspacesTabViewModel::shared().editErrorMessage();
    error_->setText(message);
    // An empty message hides the label, so an old error goes away when the model clears it.
    error_->setVisible(!message.isEmpty());
}

void EditWorkspaceSheet::keyPressEvent(QKeyEvent* event) {
    // Neither Save nor Cancel has a key of its own; Escape closes like Cancel, and Return
    // presses the button that has the keyboard's focus (and nothing else).
    if (event->key() == Qt::Key_Escape) {
        WorkspacesTabViewModel::shared().cancelEditingWorkspace();
        // The event stops here because QDialog would answer Escape by rejecting the dialog itself,
        // past the model.
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (cancel_->hasFocus()) {
            cancel_->click();
        } else if (save_->hasFocus() && save_->isEnabled()) {
            save_->press();
        }
        // Return ends here even when neither button has the focus. A line edit lets the key
        // through to the dialog after its own signal, and QDialog could then press a default
        // button.
        return;
    }
    QDialog::keyPressEvent(event);
}

QCoro::Task<void> EditWorkspaceSheet::saveAction(QPointer<EditWorkspaceSheet> sheet, QString name,
                                                 QStringList tags) {
    // The sheet is needed just for this test. It is not used after the wait, so it may be
    // destroyed while the save runs.
    if (!sheet) {
        throw std::runtime_error("the sheet is gone");
    }
    auto saving = WorkspacesTabViewModel::shared().saveEditedWorkspace(name, tags);
    const bool saved = co_await saving;
    if (!saved) {
        // The exception keeps the button from reporting success; the text for the user comes
        // through showError when the model sets a message.
        throw std::runtime_error("the workspace could not be saved");
    }
}
