#include "Windows/Workspaces/WorkspaceNameSheet.h"
#include "Windows/Workspaces/SheetHeight.h"

#include "Components/AlertWidth.h"
#include "Components/AsyncActionButton.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/SeparatorLine.h"
#include "Components/StyledLabel.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Windows/Workspaces/BrowserSessionWarning.h"
#include "Windows/Workspaces/WorkspacePainting.h"
#include "platform/CancellationError.h"
#include "platform/DetachedTask.h"
#include "platform/Dispatch.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"
#include "qvncore/WorkspaceManager.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

using Mode = WorkspaceNameSheetMode;

SystemColor modeColor(Mode mode) {
    return SystemColor(mode == Mode::createNew ? SystemColor::Role::systemGreen
                                               : SystemColor::Role::systemBlue);
}

// The mode's symbol on a softly tinted circle.
class HeaderBadge : public QWidget {
public:
    HeaderBadge(QString symbol, SystemColor color, QWidget* parent)
        : QWidget(parent)
        , symbol_(std::move(symbol))
        , color_(color) {
        setFixedSize(64, 64);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = color_.resolve(palette());
        QLinearGradient fill(QPointF(0, 0), QPointF(64, 64));
        fill.setColorAt(0, WorkspacePainting::faded(color, 0.2));
        fill.setColorAt(1, WorkspacePainting::faded(color, 0.1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(0, 0, 64, 64));
        const double edge = 28 * 1.2;
        const QRectF box(32 - edge / 2, 32 - edge / 2, edge, edge);
        QLinearGradient tint(box.topLeft(), box.bottomRight());
        tint.setColorAt(0, color);
        tint.setColorAt(1, WorkspacePainting::faded(color, 0.7));
        SymbolImage::paint(painter, box, symbol_, QBrush(tint));
    }

private:
    QString symbol_;
    SystemColor color_;
};

// The rounded box around the name field, outlined in the accent colour while it has focus.
class FieldBox : public QWidget {
public:
    explicit FieldBox(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(36);
    }
    void setField(QLineEdit* field) {
        field_ = field;
        field_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_ &&
            (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            update();
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPalette& p = palette();
        const bool focused = field_ && field_->hasFocus();
        WorkspacePainting::roundedRect(
            painter, QRectF(rect()), 10, DesignSystem::Colors::controlBackground().resolve(p),
            focused ? WorkspacePainting::faded(DesignSystem::Colors::accent(), 0.5, p)
                    : WorkspacePainting::faded(DesignSystem::Colors::separator(), 0.3, p),
            focused ? 2 : 1);
    }

private:
    QLineEdit* field_ = nullptr;
};

QString trimmed(const QString& text) {
    return text.trimmed();
}

} // namespace

WorkspaceNameSheet::WorkspaceNameSheet(WorkspaceNameSheetMode mode, QString defaultName,
                                       QString placeholder, QWidget* parent)
    : QDialog(parent)
    , mode_(mode) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title());
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, DesignSystem::Colors::windowBackground().resolve(p));
    setPalette(p);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QVBoxLayout();
    header->setContentsMargins(32, 32, 32, 24);
    header->setSpacing(16);
    header->addWidget(new HeaderBadge(symbol(), modeColor(mode_), this), 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(new StyledLabel(title(), DesignSystem::Typography::title2(),
                                     DesignSystem::Colors::primary(), this),
                     0, Qt::AlignHCenter);
    auto* sub = new StyledLabel(subtitle(), DesignSystem::Typography::subheadline(),
                                DesignSystem::Colors::secondary(), this);
    sub->setAlignment(Qt::AlignHCenter);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    header->addLayout(texts);
    column->addLayout(header);

    // Name.
    auto* nameSection = new QVBoxLayout();
    nameSection->setContentsMargins(32, 0, 32, 32);
    nameSection->setSpacing(8);
    nameSection->addWidget(new StyledLabel(QStringLiteral("Workspace name"),
                                           DesignSystem::Typography::bodyBold(),
                                           DesignSystem::Colors::primary(), this));
    auto* box = new FieldBox(this);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12, 0, 12, 0);
    field_ = new QLineEdit(box);
    field_->setFrame(false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    field_->setFont(DesignSystem::Typography::body());
    field_->setPlaceholderText(placeholder);
    boxRow->addWidget(field_);
    box->setField(field_);
    nameSection->addWidget(box);
    column->addLayout(nameSection);

    // Buttons.
    auto* buttons = new QVBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 20);
    buttons->setSpacing(0);
    buttons->addWidget(separatorLine(this));
    buttons->addSpacing(16);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(32, 0, 32, 0);
    row->setSpacing(12);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Return belongs to the name and the confirm button, never to Cancel.
    cancel_->setAutoDefault(false);
    cancel_->setDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel_);
    row->addStretch(1);
    const QPointer<WorkspaceNameSheet> self(this);
    confirm_ = new AsyncActionButton(
        confirmTitle(), symbol(), successMessage(), QStringLiteral("checkmark.circle.fill"),
        AsyncButtonStyle::borderedProminent, true,
        [self] {
            if (self) {
                self->finishWithSuccess();
            }
        },
        [self] { return confirmAction(self); }, this);
    row->addWidget(confirm_);
    buttons->addLayout(row);
    column->addLayout(buttons);

    SheetHeight::followContent(*this);
    connect(field_, &QLineEdit::textChanged, this, [this] { updateConfirmEnabled(); });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (!trimmed(name()).isEmpty()) {
            handleAction();
        }
    });

    // Opening: the default name, then the focus a moment later.
    field_->setText(defaultName);
    updateConfirmEnabled();
    platform::dispatch::MainQueue::asyncAfter(0.1, [self] {
        if (self) {
            self->field_->setFocus();
        }
    });
}

WorkspaceNameSheet::~WorkspaceNameSheet() {
    if (warning_) {
        warning_->deleteLater();
    }
}

WorkspaceNameSheet* WorkspaceNameSheet::newWorkspaceSheet(QWidget* parent) {
    return new WorkspaceNameSheet(Mode::createNew, QString(), QStringLiteral("Untitled Workspace"),
                                  parent);
}

WorkspaceNameSheet* WorkspaceNameSheet::copyWorkspaceSheet(QWidget* parent) {
    const QString name = QStringLiteral("Copy of ") +
                         fromCoreText(qvncore::WorkspaceManager::currentWorkspace().name);
    return new WorkspaceNameSheet(Mode::copy, name, name, parent);
}

WorkspaceNameSheet* WorkspaceNameSheet::saveWorkspaceSheet(QWidget* parent) {
    return new WorkspaceNameSheet(Mode::save, QString(), QStringLiteral("Untitled Workspace"),
                                  parent);
}

QString WorkspaceNameSheet::title() const {
    switch (mode_) {
    case Mode::createNew:
        return QStringLiteral("Create a new workspace");
    case Mode::copy:
        return QStringLiteral("Duplicate");
    case Mode::save:
        return QStringLiteral("Save workspace");
    }
    return {};
}

QString WorkspaceNameSheet::subtitle() const {
    switch (mode_) {
    case Mode::createNew:
        return QStringLiteral("Create a new workspace from a clear desktop");
    case Mode::copy:
        return QStringLiteral("Create a copy of the current workspace and save it under a new "
                              "name");
    case Mode::save:
        return QStringLiteral("Give your workspace a name to save it");
    }
    return {};
}

QString WorkspaceNameSheet::symbol() const {
    switch (mode_) {
    case Mode::createNew:
        return QStringLiteral("plus.square.on.square");
    case Mode::copy:
        return QStringLiteral("doc.on.doc");
    case Mode::save:
        return QStringLiteral("arrow.down.circle");
    }
    return {};
}

QString WorkspaceNameSheet::confirmTitle() const {
    switch (mode_) {
    case Mode::createNew:
        return QStringLiteral("Create");
    case Mode::copy:
        return QStringLiteral("Duplicate");
    case Mode::save:
        return QStringLiteral("Save");
    }
    return {};
}

QString WorkspaceNameSheet::successMessage() const {
    switch (mode_) {
    case Mode::createNew:
        return QStringLiteral("Created");
    case Mode::copy:
        return QStringLiteral("Saved As New");
    case Mode::save:
        return QStringLiteral("Saved");
    }
    return {};
}

int WorkspaceNameSheet::successSound() const {
    using qvncore::SystemSound;
    switch (mode_) {
    case Mode::createNew:
        return qvncore::toInt(SystemSound::workspaceCreated);
    case Mode::copy:
        return qvncore::toInt(SystemSound::workspaceCopied);
    case Mode::save:
        return qvncore::toInt(SystemSound::workspaceSaved);
    }
    return 0;
}

QString WorkspaceNameSheet::name() const {
    return field_->text();
}

QString WorkspaceNameSheet::buildWarningMessage() const {
    return BrowserSessionWarning::buildWarningMessage(disconnectedSessionBrowsers_);
}

void WorkspaceNameSheet::updateConfirmEnabled() {
    confirm_->setIsDisabled(busy_ || trimmed(name()).isEmpty());
}

void WorkspaceNameSheet::setBusy(bool busy) {
    busy_ = busy;
    updateConfirmEnabled();
}

void WorkspaceNameSheet::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The field answers its own Return (and lets the key through): one press, one action.
        // Return on a focused button presses that button: Cancel cancels.
        if (cancel_->hasFocus()) {
            cancel_->click();
        } else if (!field_->hasFocus()) {
            confirm_->press();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void WorkspaceNameSheet::handleAction() {
    const QString name = trimmed(this->name());
    if (name.isEmpty() || busy_) {
        return;
    }
    platform::startDetached(returnAction(QPointer<WorkspaceNameSheet>(this), name),
                            "workspace name sheet return");
}

QCoro::Task<WorkspaceNameSheet::Outcome> WorkspaceNameSheet::run(QPointer<WorkspaceNameSheet> sheet,
                                                                 QString name, bool checked) {
    const Mode mode = sheet->mode_;
    if (mode != Mode::createNew && !checked) {
        auto confirming = WorkspacesTabViewModel::shared().ensureFirstSaveConfirmation();
        const bool confirmed = co_await confirming;
        if (!confirmed || !sheet) {
            co_return Outcome::stopped;
        }
        sheet->disconnectedSessionBrowsers_ = BrowserSessionWarning::disconnectedSessionBrowsers();
        if (!sheet->disconnectedSessionBrowsers_.empty()) {
            sheet->showBrowserWarning();
            co_return Outcome::stopped;
        }
    }
    auto performing = perform(mode, name);
    const bool ok = co_await performing;
    co_return ok ? Outcome::done : Outcome::failed;
}

QCoro::Task<bool> WorkspaceNameSheet::perform(WorkspaceNameSheetMode mode, QString name) {
    auto& model = WorkspacesTabViewModel::shared();
    switch (mode) {
    case Mode::createNew: {
        auto creating = model.createNew(name);
        co_return co_await creating;
    }
    case Mode::copy: {
        auto copying = model.saveAs(name);
        co_return co_await copying;
    }
    case Mode::save: {
        model.setNameTextField(name);
        auto saving = model.saveCurrentWorkspace();
        co_return co_await saving;
    }
    }
    co_return false;
}

QCoro::Task<void> WorkspaceNameSheet::confirmAction(QPointer<WorkspaceNameSheet> sheet) {
    if (!sheet || sheet->busy_) {
        throw platform::CancellationError();
    }
    sheet->setBusy(true);
    auto running = run(sheet, sheet->name(), false);
    const Outcome outcome = co_await running;
    if (sheet) {
        sheet->setBusy(false);
    }
    if (outcome == Outcome::stopped) {
        throw platform::CancellationError();
    }
    if (outcome == Outcome::failed) {
        // The list model has said why; the sheet stays open with its text.
        throw std::runtime_error("the workspace operation failed");
    }
}

QCoro::Task<void> WorkspaceNameSheet::returnAction(QPointer<WorkspaceNameSheet> sheet,
                                                   QString name) {
    sheet->setBusy(true);
    auto running = run(sheet, name, false);
    const Outcome outcome = co_await running;
    if (!sheet) {
        co_return;
    }
    sheet->setBusy(false);
    if (outcome == Outcome::done) {
        sheet->finishWithSuccess();
    }
}

QCoro::Task<void> WorkspaceNameSheet::anywayAction(QPointer<WorkspaceNameSheet> sheet,
                                                   QString name) {
    sheet->setBusy(true);
    auto running = run(sheet, name, true);
    const Outcome outcome = co_await running;
    if (!sheet) {
        co_return;
    }
    sheet->setBusy(false);
    if (outcome == Outcome::done) {
        sheet->finishWithSuccess();
    }
}

void WorkspaceNameSheet::finishWithSuccess() {
    qvncore::AudioPlayer::playExplorerSound(successSound());
    accept();
}

void WorkspaceNameSheet::showBrowserWarning() {
    if (warning_) {
        warning_->close();
    }
    auto* alert = new QMessageBox(this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QString::fromLatin1(BrowserSessionWarning::kTitle));
    alert->setText(QString::fromLatin1(BrowserSessionWarning::kTitle));
    alert->setInformativeText(buildWarningMessage());
    AlertWidth::widen(*alert);
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* anyway =
        alert->addButton(confirmTitle() + QStringLiteral(" Anyway"), QMessageBox::DestructiveRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    const QPointer<WorkspaceNameSheet> self(this);
    connect(alert, &QMessageBox::buttonClicked, this, [self, anyway](QAbstractButton* button) {
        if (self && button == anyway && !self->busy_) {
            platform::startDetached(anywayAction(self, self->name()),
                                    "workspace name sheet anyway");
        }
    });
    warning_ = alert;
    alert->open();
}
