/*
 * Builds the panel and keeps it in step with the shared WorkspacesTabViewModel: edits go from the
 * widgets into the model, and the model's change signals come back to the refresh methods, which
 * update the widgets. Save and Duplicate run as coroutines that hold the view through a QPointer,
 * because the panel can be destroyed while they wait. Both ask for the first-save confirmation,
 * then read the disconnected browsers anew. If there are any, the work is parked in
 * pendingSaveAction_ and an alert decides whether it runs. The panel's fill, outline and preview
 * shadow are painted through a cached picture.
 */
#include "Windows/Workspaces/CurrentWorkspaceView.h"

#include "Components/AlertWidth.h"
#include "Components/AsyncActionButton.h"
#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/ElidingLineEdit.h"
#include "Components/FieldUnderline.h"
#include "Components/PlainText.h"
#include "Components/ProminentButton.h"
#include "Components/SeparatorLine.h"
#include "Components/SoftShadow.h"
#include "Components/StyledLabel.h"
#include "Components/SymbolView.h"
#include "Components/WorkspaceThumbnailView.h"
#include "ExplorerTabs/ExplorerViewModel.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "QvnShared/QvnNotifications.h"
#include "Windows/Workspaces/BrowserSessionWarning.h"
#include "Windows/Workspaces/FoldingRow.h"
#include "Windows/Workspaces/TextFieldSelector.h"
#include "Windows/Workspaces/WorkspacePainting.h"
#include "Windows/Workspaces/WorkspaceTagsField.h"
#include "platform/CancellationError.h"
#include "platform/DetachedTask.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The name is taken by value so that it lives in the coroutine's own frame: the Return handler
// starts this task detached and does not wait for it.
QCoro::Task<void> renameCurrentWorkspace(QString name) {
    // Awaited from its own statement: GCC 12 destroys a temporary in a co_await twice.
    auto renaming = WorkspacesTabViewModel::shared().renameCurrentWorkspace(std::move(name));
    co_await renaming;
}

// The colour becomes part of the pixels, so callers pass one that is already resolved against the
// palette.
QIcon symbolIcon(const QString& symbol, const QColor& color, qreal ratio) {
    return QIcon(QPixmap::fromImage(SymbolImage::image(symbol, 16, color, ratio)));
}

// The puzzle piece with a red exclamation mark over its top-right corner.
QIcon warningIcon(const QPalette& palette, qreal ratio) {
    // The edge is in logical units and matches the icon size set on the warning button. The image
    // holds edge times ratio pixels: at a ratio of 1.5 that is 42 x 42.
    const int edge = 28;
    QImage image(static_cast<int>(edge * ratio), static_cast<int>(edge * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    // From here on the painter works in logical coordinates, so the rectangles below stay within 0
    // to 28 at every screen scale.
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined contents, so it is cleared before anything is drawn over it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolImage::paint(painter, QRectF(2, 6, 20, 20), QStringLiteral("puzzlepiece.extension"),
                       DesignSystem::Colors::secondary().resolve(palette));
    // Painted second so that it lies on top. It covers x 14 to 27 and y 1 to 14, which overlaps
    // the puzzle piece (x 2 to 22, y 6 to 26) at its upper right corner.
    SymbolImage::paint(painter, QRectF(14, 1, 13, 13),
                       QStringLiteral("exclamationmark.circle.fill"), QColor(Qt::red));
    // The painter has to let go of the image before the image is turned into a pixmap.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// The header strip: a half-transparent control background.
class HeaderStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPainterPath shape;
        // Rounded at the top like the panel it heads.
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, 12), 11, 11);
        // The shape reaches 12 below the strip, more than its corner radius of 11, so the lower
        // corners lie outside and this clip leaves a straight bottom edge. The inset of 1 and the
        // radius of 11 fit inside the panel's outline, which has width 1 and radius 12.
        painter.setClipRect(rect());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape,
                         WorkspacePainting::faded(SystemColor(SystemColor::Role::controlBackground),
                                                  0.5, palette()));
    }
};

// The preview's frame: a faint rounded backdrop behind the thumbnail.
// The preview at the design's 400 x 225 where the row holds it, narrower (at the same aspect)
// where a narrow window does not: a scaled screen's Explorer otherwise cuts the panel's right
// edge.
class PreviewFrame : public QWidget {
public:
    static constexpr int kWidth = 400;
    // At 16:9 the two widths give heights of 225 and 135. The layout may shrink the frame down to
    // this width before the row has to fold.
    static constexpr int kMinimumWidth = 240;

    explicit PreviewFrame(QWidget* parent)
        : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // Caps the frame at its design size, so a wide window gives the extra room to the name and
        // tags.
        setMaximumSize(kWidth, heightForWidth(kWidth));
    }

    QSize sizeHint() const override { return {kWidth, heightForWidth(kWidth)}; }
    QSize minimumSizeHint() const override {
        return {kMinimumWidth, heightForWidth(kMinimumWidth)};
    }
    // QWidget's own answer would come from the layout placed inside this frame, so the fixed
    // aspect is stated here instead.
    bool hasHeightForWidth() const override { return true; }
    // Integer division rounds down: a width of 250 gives 140, not 140.625.
    int heightForWidth(int width) const override { return width * 9 / 16; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        WorkspacePainting::roundedRect(painter, QRectF(rect()), 10,
                                       QColor(0, 0, 0, static_cast<int>(0.05 * 255)),
                                       Qt::transparent, 0);
    }
};

void playExplorerSound(qvncore::SystemSound sound) {
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(sound));
}

} // namespace

// The capture must not be null and must outlive the panel: it is read while the panel is built and
// again on each new thumbnail trigger, and the panel does not delete it.
CurrentWorkspaceView::CurrentWorkspaceView(qvncore::Screenshot* currentScreenshot, QWidget* parent)
    : QWidget(parent)
    , currentScreenshot_(currentScreenshot) {
    auto& model = WorkspacesTabViewModel::shared();
    const qreal ratio = devicePixelRatioF();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new HeaderStrip(this);
    conditionalHelp(header, QStringLiteral("The workspace on the desktop now: name it, tag it and "
                                           "save it, or start a new one."));
    // The buttons go below the title where a narrow window cannot hold both on one line.
    auto* headerRow = new FoldingRow(12, header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    auto* title = new QHBoxLayout();
    title->setSpacing(8);
    auto* symbol = new SymbolView(QStringLiteral("square.on.square.dashed"), 16, header);
    symbol->setBrush(QBrush(DesignSystem::Colors::accent().resolve(palette())));
    title->addWidget(symbol, 0, Qt::AlignVCenter);
    title->addWidget(new StyledLabel(QStringLiteral("Current Workspace"),
                                     DesignSystem::Typography::title2(),
                                     DesignSystem::Colors::primary(), header),
                     0, Qt::AlignVCenter);
    headerRow->addSubLayout(title);

    actions_ = new QHBoxLayout();
    actions_->setSpacing(4);
    warningButton_ = new QPushButton(header);
    warningButton_->setFlat(true);
    warningButton_->setIcon(warningIcon(palette(), ratio));
    warningButton_->setIconSize(QSize(28, 28));
    warningButton_->setFocusPolicy(Qt::NoFocus);
    conditionalHelp(warningButton_,
                    QStringLiteral("Shows browser connection status required to save and restore "
                                   "tabs. Click a disconnected browser to connect it."));
    // The click just selects another Explorer tab. When the user comes back to the workspaces tab,
    // the observer set up below reads the disconnected browsers again.
    connect(warningButton_, &QPushButton::clicked, this,
            [] { ExplorerViewModel::shared().setSelectedTab(SidebarItem::browserAdapters()); });
    actions_->addWidget(warningButton_);
    actions_->addSpacing(4);

    const QColor text = DesignSystem::Colors::primary().resolve(palette());
    newButton_ = new QPushButton(symbolIcon(QStringLiteral("plus.square"), text, ratio),
                                 QStringLiteral("New"), header);
    newButton_->setFont(DesignSystem::Typography::body());
    conditionalHelp(newButton_, QStringLiteral("Creates a workspace from a clean desktop. Click "
                                               "+New to start a new workspace."));
    connect(newButton_, &QPushButton::clicked, this,
            [] { WorkspacesTabViewModel::shared().setIsNewWorkspaceDialogActive(true); });
    actions_->addWidget(newButton_);

    duplicateButton_ =
        new QPushButton(symbolIcon(QStringLiteral("document.on.document"), text, ratio),
                        QStringLiteral("Duplicate"), header);
    duplicateButton_->setFont(DesignSystem::Typography::body());
    connect(duplicateButton_, &QPushButton::clicked, this, &CurrentWorkspaceView::duplicate);
    actions_->addWidget(duplicateButton_);

    // The handlers below can run, or still be waiting in a coroutine, when the panel is gone, so
    // they get this guarded pointer and not a bare this.
    const QPointer<CurrentWorkspaceView> self(this);
    // The button learns the outcome from the task: a normal return means the workspace was saved,
    // an exception means it was not. The sound handler plays the save sound for this path; a save
    // made from the browser alert gets its sound in runPending.
    saveAction_ = new AsyncActionButton(
        QStringLiteral("Save"), QStringLiteral("arrow.down.circle"), QStringLiteral("Saved"),
        QStringLiteral("checkmark.circle.fill"), AsyncButtonStyle::borderedProminent, false,
        [] { playExplorerSound(qvncore::SystemSound::workspaceSaved); },
        [self] { return saveWithValidName(self); }, header);
    const QString saveHelp = QStringLiteral(
        "Saves the workspace in its current state. Single-click to save the workspace.");
    conditionalHelp(saveAction_, saveHelp);
    // refreshButtons also depends on whether the action button is idle, so a change of its state
    // has to recompute which form of Save is shown.
    connect(saveAction_, &AsyncActionButton::stateChanged, this, [this] { refreshButtons(); });
    actions_->addWidget(saveAction_);
    // Without a name, Save opens the sheet; it looks like the action button it stands for.
    saveSheet_ =
        new ProminentButton(QStringLiteral("arrow.down.circle"), QStringLiteral("Save"), header);
    conditionalHelp(saveSheet_, saveHelp);
    // Sets a flag in the model and nothing else; no save starts from this button.
    connect(saveSheet_, &QPushButton::clicked, this,
            [] { WorkspacesTabViewModel::shared().setIsSaveWorkspaceDialogActive(true); });
    actions_->addWidget(saveSheet_);
    headerRow->addSubLayout(actions_);
    column->addWidget(header);
    column->addWidget(separatorLine(this));

    // Body.
    // The name and tags go below the preview where a narrow window cannot hold them beside it.
    auto* body = new FoldingRow(16);
    body->setContentsMargins(16, 16, 16, 16);
    auto* frame = new PreviewFrame(this);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    // Made empty, then given the capture: its encoding and decoding run off the main thread.
    preview_ = new WorkspaceThumbnailView(QByteArray(), model.thumbnailReloadTrigger(), 16.0 / 9.0,
                                          10, frame);
    preview_->setScreenshot(*currentScreenshot_, model.thumbnailReloadTrigger());
    conditionalHelp(preview_, QStringLiteral("Shows a preview of the current desktop state."));
    frameLayout->addWidget(preview_);
    // Its shadow is painted beneath it by this panel (paintEvent).
    previewFrame_ = frame;
    body->addWidget(frame);
    body->setAlignment(frame, Qt::AlignVCenter);

    auto* details = new QVBoxLayout();
    details->setSpacing(12);
    auto* nameBlock = new QVBoxLayout();
    nameBlock->setSpacing(4);
    nameField_ = new ElidingLineEdit(this);
    nameField_->setFrame(false);
    nameField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    nameField_->setFont(DesignSystem::Typography::title3());
    nameField_->setPlaceholderText(QStringLiteral("Workspace name"));
    nameField_->setText(model.nameTextField());
    refreshNameHelp();
    // textEdited fires for typing but not for setText, so when refreshName writes the model's name
    // into the field it is not sent back to the model.
    connect(nameField_, &QLineEdit::textEdited, this,
            [](const QString& text) { WorkspacesTabViewModel::shared().setNameTextField(text); });
    // Return keeps the name: a person who confirmed it expects it to last (see
    // renameCurrentWorkspace).
    connect(nameField_, &QLineEdit::returnPressed, this, [] {
        playExplorerSound(qvncore::SystemSound::workspaceAction);
        // The name comes from the model, which already holds the typed text through the textEdited
        // handler above. The sound has played by now, whether or not the rename succeeds.
        platform::startDetached(
            renameCurrentWorkspace(WorkspacesTabViewModel::shared().nameTextField()),
            "rename the current workspace");
    });
    nameBlock->addWidget(nameField_);
    nameBlock->addWidget(new FieldUnderline(nameField_, this));
    details->addLayout(nameBlock);
    selector_ = new TextFieldSelector(
        nameField_, [] { return WorkspacesTabViewModel::shared().shouldSelectNameText(); },
        [](bool value) { WorkspacesTabViewModel::shared().setShouldSelectNameText(value); });

    // The field reports what the user does and the model keeps the tags. Changes come back through
    // tagsChanged and tagsTextFieldChanged, which both lead to refreshTags.
    tagsField_ = new WorkspaceTagsField(
        model.tags(), model.tagsTextField(),
        {[](const QString& text) { WorkspacesTabViewModel::shared().setTagsTextField(text); },
         [] { WorkspacesTabViewModel::shared().addTag(); },
         [](const QString& tag) {
             WorkspacesTabViewModel::shared().removeTag(tag);
         }},
        this);
    details->addWidget(tagsField_);
    details->addStretch(1);
    body->addSubLayout(details);
    column->addLayout(body);

    // A name change can switch between the two forms of Save, since a blank name needs the sheet,
    // so the buttons are refreshed along with the field.
    connect(&model, &WorkspacesTabViewModel::nameTextFieldChanged, this, [this] {
        refreshName();
        refreshButtons();
    });
    connect(&model, &WorkspacesTabViewModel::tagsChanged, this, [this] { refreshTags(); });
    connect(&model, &WorkspacesTabViewModel::tagsTextFieldChanged, this, [this] { refreshTags(); });
    // The selector reads its flag through the function given above, so it has to be told when the
    // flag changes.
    connect(&model, &WorkspacesTabViewModel::shouldSelectNameTextChanged, selector_,
            &TextFieldSelector::update);
    // Whether the current workspace counts as saved can change with the list, and Duplicate is
    // enabled by that.
    connect(&model, &WorkspacesTabViewModel::workspacesChanged, this, [this] { refreshButtons(); });
    connect(&model, &WorkspacesTabViewModel::thumbnailReloadTriggerChanged, this, [this] {
        regrab();
        refreshButtons();
    });

    auto& center = platform::NotificationCenter::defaultCenter();
    // Delivery on the main queue lets the handler touch widgets directly.
    tabObserver_ = platform::ScopedObserver(
        center, center.addObserver(
                    qvnshared::notifications::explorerTabChanged, platform::Delivery::mainQueue,
                    [self](const platform::Notification& notification) {
                        // A notification without a tab yields an invalid variant, which fails the
                        // conversion test and is ignored.
                        const QVariant tab = notification.userInfo.value(QStringLiteral("tab"));
                        if (self && tab.canConvert<SidebarItem>() &&
                            tab.value<SidebarItem>() == SidebarItem::workspaces()) {
                            self->refreshDisconnectedBrowsers();
                        }
                    }));

    // Sets the first state of the buttons. Without this call both forms of Save would be visible
    // until the first signal arrived. It needs the buttons to exist, so it comes after they are
    // built.
    refreshButtons();
    // As the panel appears.
    refreshDisconnectedBrowsers();
}

CurrentWorkspaceView::~CurrentWorkspaceView() {
    // The pointer is already null if the alert was closed earlier, since the alert deletes itself
    // on closing.
    if (warning_) {
        warning_->deleteLater();
    }
}

void CurrentWorkspaceView::refreshDisconnectedBrowsers() {
    // The list is a snapshot that stays until the next call. Save and Duplicate therefore call
    // this method again right before they decide whether to warn.
    disconnectedSessionBrowsers_ = BrowserSessionWarning::disconnectedSessionBrowsers();
    warningButton_->setVisible(!disconnectedSessionBrowsers_.empty());
}

QString CurrentWorkspaceView::buildWarningMessage() const {
    // Describes the list from the last refresh and asks no detection itself, so callers refresh
    // first when the message has to be current.
    return BrowserSessionWarning::buildWarningMessage(disconnectedSessionBrowsers_);
}

void CurrentWorkspaceView::refreshName() {
    const QString& name = WorkspacesTabViewModel::shared().nameTextField();
    // Typing comes back here through the model with the same text. Setting it again would move the
    // cursor to the end, so a user editing the middle of a name would lose their place at each
    // key.
    if (nameField_->text() != name) {
        nameField_->setText(name);
    }
    // Reads the name from the field, so it has to follow setText. It also runs when the text was
    // equal, because the tooltip has to follow typing too.
    refreshNameHelp();
}

void CurrentWorkspaceView::refreshNameHelp() {
    const QString help = QStringLiteral(
        "Shows the name of the current workspace. Rename \u2022 Tag \u2022 Save \u2022 Browse "
        "workspaces.");
    // The name first: the field shows only its beginning when it is long.
    const QString& name = nameField_->text();
    // A name such as "Trip" gives "Trip", an empty line and then the help; an empty field gives
    // the help alone.
    conditionalHelp(nameField_, name.isEmpty()
                                    ? help
                                    : PlainText::excerpt(name) + QStringLiteral("\n\n") + help);
}

void CurrentWorkspaceView::refreshTags() {
    const auto& model = WorkspacesTabViewModel::shared();
    tagsField_->setTags(model.tags());
    tagsField_->setTagText(model.tagsTextField());
}

// Works everything out anew from the model and the action button's state, so any signal may call
// it in any order and as often as it likes.
void CurrentWorkspaceView::refreshButtons() {
    const auto& model = WorkspacesTabViewModel::shared();
    const bool saved = model.isCurrentWorkspaceSaved();
    duplicateButton_->setEnabled(saved);
    conditionalHelp(duplicateButton_,
                    saved ? QStringLiteral("Creates a workspace based on the current desktop. "
                                           "Modify the desktop and save it as a new workspace.")
                          : QStringLiteral("Save the workspace before creating a workspace from "
                                           "the current desktop."));
    const bool valid = model.hasValidName();
    // The action button keeps its place while it shows a result, so a save that just named the
    // workspace still shows "Saved".
    const bool busy = saveAction_->state() != AsyncButtonState::idle;
    // This condition and the next are exact opposites, so one form of Save is visible at a time.
    // With a blank name and an idle button it is the sheet button; if the name is cleared while a
    // save runs, the action button stays until it is idle again.
    saveAction_->setVisible(valid || busy);
    saveSheet_->setVisible(!valid && !busy);
}

void CurrentWorkspaceView::regrab() {
    // grab() overwrites the shared capture in place, so the old one has to be copied first to have
    // something to compare with.
    const qvncore::Screenshot shown = *currentScreenshot_;
    currentScreenshot_->grab();
    const QUuid& trigger = WorkspacesTabViewModel::shared().thumbnailReloadTrigger();
    if (currentScreenshot_->isSameCapture(shown)) {
        // Nothing on the desktop changed since: the preview keeps its picture, and nothing is
        // encoded, decoded or painted again.
        preview_->keepScreenshot(trigger);
        // The new trigger has been passed on even though the picture is unchanged, so the preview
        // is not left with the old one.
        return;
    }
    preview_->setScreenshot(*currentScreenshot_, trigger);
}

void CurrentWorkspaceView::duplicate() {
    // Nothing waits for this task, so it may outlive the panel; that is why it is static and gets
    // a guarded pointer.
    platform::startDetached(duplicateTask(QPointer<CurrentWorkspaceView>(this)),
                            "current workspace duplicate");
}

namespace {

QCoro::Task<bool> copyUnderDefaultName() {
    // No name is passed, which leaves the naming to the model. The task is held in a variable for
    // the same compiler reason as in renameCurrentWorkspace.
    auto copying = WorkspacesTabViewModel::shared().saveAs(std::nullopt);
    co_return co_await copying;
}

// The name may have been cleared while a question waited (the first-save confirmation, the
// browser warning): a blank name is asked for in the Save sheet, as Save without a name does,
// and never saved under a made-up one.
bool askedForMissingName() {
    auto& model = WorkspacesTabViewModel::shared();
    if (model.hasValidName()) {
        return false;
    }
    // Returning true tells the caller that the sheet has taken over and that it must stop without
    // saving.
    model.setIsSaveWorkspaceDialogActive(true);
    return true;
}

QCoro::Task<bool> saveCurrent() {
    // Checked here as well as in saveWithValidName, because this function also runs from the
    // browser alert, which may have been open for any length of time.
    if (askedForMissingName()) {
        co_return false;
    }
    auto saving = WorkspacesTabViewModel::shared().saveCurrentWorkspace();
    co_return co_await saving;
}

} // namespace

QCoro::Task<void> CurrentWorkspaceView::duplicateTask(QPointer<CurrentWorkspaceView> view) {
    auto confirming = WorkspacesTabViewModel::shared().ensureFirstSaveConfirmation();
    const bool confirmed = co_await confirming;
    // The view may have been destroyed during the wait, so it is tested after the co_await and
    // before its first use.
    if (!confirmed || !view) {
        co_return;
    }
    view->refreshDisconnectedBrowsers();
    if (view->disconnectedSessionBrowsers_.empty()) {
        // With no browser missing, the Copy sheet takes over and this task ends without copying
        // anything itself.
        WorkspacesTabViewModel::shared().setIsCopyWorkspaceDialogActive(true);
        co_return;
    }
    // The task ends here too. If the user chooses to go on, the copy is made directly under a name
    // from the model, without the Copy sheet.
    view->showBrowserWarning(&copyUnderDefaultName);
}

QCoro::Task<void> CurrentWorkspaceView::saveWithValidName(QPointer<CurrentWorkspaceView> view) {
    auto confirming = WorkspacesTabViewModel::shared().ensureFirstSaveConfirmation();
    const bool confirmed = co_await confirming;
    if (!confirmed || !view) {
        // A plain return would make the button show "Saved". The cancellation tells it that
        // nothing was saved though nothing failed; the same holds for the next two throws.
        throw platform::CancellationError();
    }
    // The name is settled before the browsers are looked at, so the user is not asked about tabs
    // for a save that cannot go ahead yet.
    if (askedForMissingName()) {
        throw platform::CancellationError();
    }
    view->refreshDisconnectedBrowsers();
    if (!view->disconnectedSessionBrowsers_.empty()) {
        // The alert opens without blocking. This task ends as cancelled, and a later "Save Anyway"
        // runs saveCurrent through runPending, apart from the button.
        view->showBrowserWarning(&saveCurrent);
        throw platform::CancellationError();
    }
    auto saving = saveCurrent();
    const bool saved = co_await saving;
    // Saving is another wait, so the view has to be tested once more.
    if (view) {
        view->refreshButtons();
    }
    if (!saved) {
        // The list model has said why; the button shows its error mark, not "Saved".
        throw std::runtime_error("the workspace could not be saved");
    }
}

// The action is taken by value so that it stays alive in this coroutine's frame: by now it has
// been moved out of the view, which may be destroyed meanwhile.
QCoro::Task<void> CurrentWorkspaceView::runPending(PendingAction action) {
    auto running = action();
    const bool done = co_await running;
    // False covers both a failed save and a name that had to be asked for; neither gets the sound.
    if (done) {
        playExplorerSound(qvncore::SystemSound::workspaceSaved);
    }
}

void CurrentWorkspaceView::showBrowserWarning(PendingAction action) {
    // A newer save or copy replaces an older pending one.
    pendingSaveAction_ = std::move(action);
    if (warning_) {
        // One alert stands at a time. The older one deletes itself once closed.
        warning_->close();
    }
    auto* alert = new QMessageBox(this);
    // Deletion on closing also clears warning_, so browserWarning() returns null once the alert is
    // gone.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QString::fromLatin1(BrowserSessionWarning::kTitle));
    alert->setText(QString::fromLatin1(BrowserSessionWarning::kTitle));
    alert->setInformativeText(buildWarningMessage());
    AlertWidth::widen(*alert);
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* anyway =
        alert->addButton(QStringLiteral("Save Anyway"), QMessageBox::DestructiveRole);
    // Cancel is both the default and the escape button, so neither Return nor Escape saves by
    // accident.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    const QPointer<CurrentWorkspaceView> self(this);
    connect(alert, &QMessageBox::buttonClicked, this, [self, anyway](QAbstractButton* button) {
        if (!self) {
            return;
        }
        // The action is taken out before anything runs, whichever button was pressed: Cancel drops
        // it, and hasPendingSaveAction() is false from here on.
        PendingAction pending = std::exchange(self->pendingSaveAction_, nullptr);
        if (button == anyway && pending) {
            platform::startDetached(runPending(std::move(pending)), "browser warning save");
        }
    });
    warning_ = alert;
    // Returns at once; the answer arrives through buttonClicked above.
    alert->open();
}

void CurrentWorkspaceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect frame = previewFrame_->geometry();
    // The keys name what the picture depends on besides the panel's size: the fill colour and the
    // preview's position and size. The position counts by itself because the preview can move when
    // the row folds. Anything new that paintDecoration reads has to be added here, or an outdated
    // picture may stay.
    decoration_.paint(painter, size(),
                      {DecorationCache::keyOf(
                           SystemColor(SystemColor::Role::controlBackground).resolve(palette())),
                       DecorationCache::keyOf(frame.topLeft()),
                       DecorationCache::keyOf(frame.size())},
                      [this](QPainter& picture) { paintDecoration(picture); });
}

void CurrentWorkspaceView::paintDecoration(QPainter& painter) const {
    // The fill goes first, since it would otherwise cover the shadow. The outline's alpha is 0.06
    // * 255, cut to 15.
    WorkspacePainting::roundedRect(
        painter, QRectF(rect()), 12,
        SystemColor(SystemColor::Role::controlBackground).resolve(palette()),
        QColor(0, 0, 0, static_cast<int>(0.06 * 255)), 1);
    // A drawn shadow rather than a graphics effect on the frame: the effect blurred the frame
    // anew on every paint of the screen, also while scrolling.
    const SoftShadow previewShadow(10, QColor(0, 0, 0, static_cast<int>(0.15 * 255)), 16,
                                   QPointF(0, 3));
    // The frame is a direct child of this panel, so its geometry is already in the painter's
    // coordinates. Children paint after their parent, which puts the thumbnail on top of the
    // shadow's middle.
    previewShadow.paint(painter, previewFrame_->geometry());
}
