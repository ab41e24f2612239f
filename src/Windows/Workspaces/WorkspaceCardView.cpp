#include "Windows/Workspaces/WorkspaceCardView.h"

#include "Components/AlertWidth.h"
#include "Components/ConditionalTooltip.h"
#include "Components/CustomProgressView.h"
#include "Components/DesignSystem/AnimatedValue.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/ElidedLabel.h"
#include "Components/PlainText.h"
#include "Components/StyledLabel.h"
#include "Components/WorkspaceThumbnailView.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Managers/ExplorerPresenter.h"
#include "Windows/Workspaces/WorkspaceInfoView.h"
#include "Windows/Workspaces/WorkspacePainting.h"
#include "platform/DetachedTask.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kPadding = 8;
constexpr int kSpacing = 8;
constexpr int kTextSpacing = 3;
constexpr int kDetailHeight = 16;
// The opening look comes in over 0.15 s and goes, back to the look before, over 0.2 s.
constexpr double kOpeningIn = 0.15;
constexpr double kOpeningOut = 0.2;
constexpr double kOpeningOpacity = 0.8;
QString cardHelp() {
    return QStringLiteral("A saved workspace. Click to open it; right-click to edit, copy its "
                          "name, see its details or delete it.");
}

int nameLineHeight() {
    QFont font = DesignSystem::Typography::body();
    font.setWeight(QFont::Medium);
    return QFontMetrics(font).height();
}

// A tag of the card: accent text on a faint accent capsule.
class CardTagPill : public StyledLabel {
public:
    CardTagPill(const QString& tag, QWidget* parent)
        : StyledLabel(tag, systemFont(10), DesignSystem::Colors::accent(), parent) {
        setContentsMargins(5, 2, 5, 2);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMaximumWidth(120);
        setTextFormat(Qt::PlainText);
        // A tag cut short is read whole one hover away; a whole one leaves the card's help.
        const QMargins margins = contentsMargins();
        if (fontMetrics().horizontalAdvance(tag) >
            maximumWidth() - margins.left() - margins.right()) {
            conditionalHelp(this, tag);
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        WorkspacePainting::capsule(
            painter, QRectF(rect()),
            WorkspacePainting::faded(DesignSystem::Colors::accent(), 0.12, palette()),
            Qt::transparent, 0);
        painter.end();
        // One line, cut at the end.
        const QString shown =
            fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        QPainter textPainter(this);
        textPainter.setFont(font());
        textPainter.setPen(DesignSystem::Colors::accent().resolve(palette()));
        textPainter.drawText(contentsRect(), Qt::AlignCenter, shown);
        (void)event;
    }
};

} // namespace

// The layer over the screenshot: dark with an arrow while hovered, darker with a spinner and
// "Opening..." while opening.
class WorkspaceCardView::ThumbnailOverlay : public QWidget {
public:
    explicit ThumbnailOverlay(WorkspaceCardView* card, QWidget* parent)
        : QWidget(parent)
        , card_(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* column = new QVBoxLayout(this);
        column->setAlignment(Qt::AlignCenter);
        column->setSpacing(8);
        opening_ = new QWidget(this);
        auto* openingColumn = new QVBoxLayout(opening_);
        openingColumn->setContentsMargins(0, 0, 0, 0);
        openingColumn->setSpacing(8);
        openingColumn->setAlignment(Qt::AlignCenter);
        openingLabel_ = new StyledLabel(QStringLiteral("Opening..."), systemFont(12, QFont::Medium),
                                        SystemColor(SystemColor::Role::plainWhite), opening_);
        openingColumn->addWidget(openingLabel_, 0, Qt::AlignHCenter);
        column->addWidget(opening_);
        opening_->hide();
    }

    void refresh() {
        if (card_->isOpening() && !spinner_) {
            spinner_ = new CustomProgressView(20, QColor(Qt::white), opening_);
            spinner_->setFixedSize(20, 20);
            static_cast<QVBoxLayout*>(opening_->layout())
                ->insertWidget(0, spinner_, 0, Qt::AlignHCenter);
        } else if (!card_->isOpening() && spinner_) {
            delete spinner_;
            spinner_ = nullptr;
        }
        opening_->setVisible(card_->isOpening());
        update();
    }

    bool showsSpinner() const { return spinner_ != nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        const double opening = card_->openingAmount();
        const double hover = card_->hoverAmount();
        if (opening <= 0 && hover <= 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = card_->thumbnail()->thumbnailBox();
        // From the hovered layer (0.4 at full hover) to the opening one (0.5) and back.
        const double darkness = AnimatedValue::mix(0.4 * hover, 0.5, opening);
        WorkspacePainting::roundedRect(painter, box, 10, QColor(0, 0, 0, qRound(darkness * 255)),
                                       Qt::transparent, 0);
        const double arrow = card_->isOpening() ? 0.0 : hover * (1.0 - opening);
        if (arrow > 0) {
            const double edge = 36 * 1.2;
            painter.setOpacity(arrow);
            SymbolImage::paint(
                painter,
                QRectF(box.center().x() - edge / 2, box.center().y() - edge / 2, edge, edge),
                QStringLiteral("arrow.right.circle.fill"), QColor(Qt::white));
        }
    }

private:
    WorkspaceCardView* card_;
    QWidget* opening_ = nullptr;
    StyledLabel* openingLabel_ = nullptr;
    CustomProgressView* spinner_ = nullptr;
};

WorkspaceCardView::WorkspaceCardView(WorkspaceData workspace, qvncore::Screenshot currentScreenshot,
                                     QWidget* parent)
    : QWidget(parent)
    , workspace_(std::move(workspace))
    , currentScreenshot_(std::move(currentScreenshot))
    , hoverLook_(std::make_unique<AnimatedValue>(0.0))
    , openingLook_(std::make_unique<AnimatedValue>(0.0)) {
    hoverLook_->setChanged([this] { applyFrameLook(); });
    openingLook_->setChanged([this] { applyFrameLook(); });
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Reached by the keyboard only (the grid keeps one card in the Tab chain); a click opens
    // the card without taking the focus.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(workspace_.name);
    // The name first: the card may show only its beginning.
    conditionalHelp(this,
                    PlainText::excerpt(workspace_.name) + QStringLiteral("\n\n") + cardHelp());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSpacing);

    // Made empty, then given the screenshot: copying its bytes (encoding the live capture the
    // first time) and decoding them run off the main thread.
    thumbnail_ = new WorkspaceThumbnailView(QByteArray(), std::nullopt, 16.0 / 9.0, 10, this);
    // A grid of many cards keeps each one's small picture, not its full decoded screenshot.
    thumbnail_->setKeepsDecodedImage(false);
    thumbnail_->setScreenshot(screenshotToDisplay(), std::nullopt);
    thumbnail_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    overlay_ = new ThumbnailOverlay(this, thumbnail_);
    thumbnail_->installEventFilter(this);
    column->addWidget(thumbnail_);

    auto* text = new QWidget(this);
    auto* textColumn = new QVBoxLayout(text);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(kTextSpacing);
    QFont nameFont = DesignSystem::Typography::body();
    nameFont.setWeight(QFont::Medium);
    name_ = new ElidedLabel(workspace_.name, nameFont, DesignSystem::Colors::primary(),
                            Qt::AlignLeft | Qt::AlignVCenter, text);
    name_->setFixedHeight(nameLineHeight());
    textColumn->addWidget(name_);

    auto* detail = new QWidget(text);
    detail->setFixedHeight(kDetailHeight);
    auto* detailRow = new QHBoxLayout(detail);
    detailRow->setContentsMargins(0, 0, 0, 0);
    detailRow->setSpacing(4);
    description_ =
        new StyledLabel(QString(), systemFont(11), DesignSystem::Colors::secondary(), detail);
    detailRow->addWidget(description_);
    bullet_ = new StyledLabel(QStringLiteral("\u2022"), systemFont(11),
                              DesignSystem::Colors::secondary(), detail);
    detailRow->addWidget(bullet_);
    if (!workspace_.tags.isEmpty()) {
        auto* tags = new QWidget(detail);
        auto* tagRow = new QHBoxLayout(tags);
        tagRow->setContentsMargins(0, 0, 0, 0);
        tagRow->setSpacing(3);
        for (qsizetype i = 0; i < std::min<qsizetype>(2, workspace_.tags.size()); ++i) {
            auto* pill = new CardTagPill(workspace_.tags[i], tags);
            tagRow->addWidget(pill);
            tagLabels_.push_back(pill);
        }
        if (workspace_.tags.size() > 2) {
            moreTags_ =
                new StyledLabel(QStringLiteral("+") + QString::number(workspace_.tags.size() - 2),
                                systemFont(10), DesignSystem::Colors::secondary(), tags);
            conditionalHelp(moreTags_, workspace_.tags.join(QStringLiteral(", ")));
            tagRow->addWidget(moreTags_);
        }
        detailRow->addWidget(tags);
    }
    detailRow->addStretch(1);
    textColumn->addWidget(detail);
    column->addWidget(text);

    refreshDescription();
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

WorkspaceCardView::~WorkspaceCardView() {
    // A popover that goes with its card must not leave the Explorer un-hideable.
    if (infoPopover_) {
        delete infoPopover_;
        ExplorerPresenter::shared().setAutoHideSuspended(false);
    }
    if (deleteConfirmation_) {
        deleteConfirmation_->deleteLater();
    }
}

QString WorkspaceCardView::description(const WorkspaceData& workspace, SortOption sort) {
    auto aged = [](const QString& verb, const std::optional<QDateTime>& date) {
        return date ? verb + QLatin1Char(' ') + WorkspaceData::relativeString(*date) : QString();
    };
    switch (sort) {
    case SortOption::lastOpened:
        return aged(QStringLiteral("Opened"), workspace.lastOpened);
    case SortOption::lastSaved:
        return aged(QStringLiteral("Saved"), workspace.lastSaved);
    case SortOption::dateCreated:
        return aged(QStringLiteral("Created"), workspace.dateCreated);
    case SortOption::numTimesOpened:
        return QStringLiteral("Opened \u00D7") + QString::number(workspace.numTimesOpened);
    }
    return {};
}

qvncore::Screenshot WorkspaceCardView::screenshotToDisplay() const {
    if (workspace_.id == WorkspacesTabViewModel::shared().currentWorkspaceId() &&
        workspace_.screenshot.bufferInfo().second < 1) {
        return currentScreenshot_;
    }
    return workspace_.screenshot;
}

void WorkspaceCardView::refreshDescription() {
    const QString text = description(workspace_, WorkspacesTabViewModel::shared().selectedSort());
    description_->setText(text);
    description_->setVisible(!text.isEmpty());
    bullet_->setVisible(!text.isEmpty() && !workspace_.tags.isEmpty());
    QStringList details;
    if (!text.isEmpty()) {
        details.push_back(text);
    }
    if (!workspace_.tags.isEmpty()) {
        details.push_back(QStringLiteral("Tags: ") + workspace_.tags.join(QStringLiteral(", ")));
    }
    setAccessibleDescription(details.join(QStringLiteral("; ")));
}

QString WorkspaceCardView::descriptionText() const {
    return description_->isVisibleTo(this) ? description_->text() : QString();
}

QStringList WorkspaceCardView::shownTags() const {
    QStringList out;
    for (StyledLabel* label : tagLabels_) {
        out.push_back(label->text());
    }
    return out;
}

QString WorkspaceCardView::moreTagsText() const {
    return moreTags_ ? moreTags_->text() : QString();
}

bool WorkspaceCardView::showsBullet() const {
    return bullet_->isVisibleTo(this);
}

QString WorkspaceCardView::moreTagsToolTip() const {
    return moreTags_ ? moreTags_->toolTip() : QString();
}

int WorkspaceCardView::heightForCardWidth(int width) {
    const int inner = std::max(width - 2 * kPadding, 0);
    const int thumbnail = static_cast<int>(std::lround(inner * 9.0 / 16.0));
    return kPadding + thumbnail + kSpacing + nameLineHeight() + kTextSpacing + kDetailHeight +
           kPadding;
}

QSize WorkspaceCardView::sizeHint() const {
    return {240, heightForCardWidth(240)};
}

void WorkspaceCardView::setHovering(bool hovering) {
    if (isOpening_ || hovering == isHovering_) {
        return;
    }
    isHovering_ = hovering;
    hoverLook_->animateTo(hovering ? 1.0 : 0.0, DesignSystem::Animation::quick());
    applyFrameLook();
}

void WorkspaceCardView::setOpening(bool opening) {
    if (opening == isOpening_) {
        return;
    }
    isOpening_ = opening;
    // No clicks and no hover while opening.
    setAttribute(Qt::WA_TransparentForMouseEvents, opening);
    openingLook_->animateTo(opening ? 1.0 : 0.0,
                            AnimationCurve::easeOut(opening ? kOpeningIn : kOpeningOut));
    applyFrameLook();
}

double WorkspaceCardView::hoverAmount() const {
    return hoverLook_->value();
}

double WorkspaceCardView::openingAmount() const {
    return openingLook_->value();
}

double WorkspaceCardView::cardOpacity() const {
    return AnimatedValue::mix(1.0, kOpeningOpacity, openingAmount());
}

void WorkspaceCardView::applyFrameLook() {
    const double opacity = cardOpacity();
    if (opacity < 1.0) {
        auto* dimming = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        if (!dimming) {
            dimming = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(dimming);
        }
        dimming->setOpacity(opacity);
    } else if (graphicsEffect()) {
        // The hover shadow is the grid's to paint (no graphics effect: the effect drew the card
        // into a picture and blurred it on every paint).
        setGraphicsEffect(nullptr);
    }
    overlay_->setGeometry(thumbnail_->rect());
    overlay_->refresh();
    update();
    emit frameLookChanged();
}

bool WorkspaceCardView::isAtRest() const {
    return !isOpening_ && !deleteConfirmation_ && !infoPopover_;
}

void WorkspaceCardView::resetHover() {
    pressed_ = false;
    setHovering(false);
}

SoftShadow WorkspaceCardView::shadow() {
    return SoftShadow(12, QColor(0, 0, 0, static_cast<int>(0.12 * 255)), 16, QPointF(0, 4));
}

void WorkspaceCardView::click() {
    if (isOpening_) {
        return;
    }
    platform::startDetached(openFromClick(QPointer<WorkspaceCardView>(this), workspace_.id),
                            "workspace card open");
}

QCoro::Task<void> WorkspaceCardView::openFromClick(QPointer<WorkspaceCardView> card,
                                                   std::string id) {
    card->setOpening(true);
    auto opening = WorkspacesTabViewModel::shared().open(id);
    const bool opened = co_await opening;
    // The list may have replaced the card meanwhile (a fresh refresh trigger).
    if (card) {
        card->setOpening(false);
    }
    // The sound says the workspace opened; a failure is reported by the list model.
    if (opened) {
        qvncore::AudioPlayer::playWorkspaceSound(
            qvncore::toInt(qvncore::SystemSound::workspaceOpened));
    }
}

QCoro::Task<void> WorkspaceCardView::load(std::string id) {
    auto opening = WorkspacesTabViewModel::shared().open(id);
    co_await opening;
}

QCoro::Task<void> WorkspaceCardView::remove(std::string id) {
    auto deleting = WorkspacesTabViewModel::shared().deleteWorkspace(id);
    co_await deleting;
}

QMenu* WorkspaceCardView::buildContextMenu() {
    auto* menu = new QMenu(this);
    const QPointer<WorkspaceCardView> self(this);
    const std::string id = workspace_.id;
    menu->addAction(QStringLiteral("Load Workspace"), menu,
                    [id] { platform::startDetached(load(id), "workspace card load"); });
    menu->addSeparator();
    QAction* edit = menu->addAction(QStringLiteral("Edit..."), menu, [self] {
        if (self) {
            WorkspacesTabViewModel::shared().startEditingWorkspace(self->workspace_);
        }
    });
    edit->setEnabled(id != WorkspacesTabViewModel::shared().currentWorkspaceId());
    menu->addAction(QStringLiteral("Info"), menu, [self] {
        if (self) {
            self->showInfo();
        }
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Copy Name"), menu, [self] {
        if (self) {
            self->copyName();
        }
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete..."), menu, [self] {
        if (self) {
            self->showDeleteConfirmation();
        }
    });
    return menu;
}

void WorkspaceCardView::copyName() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(workspace_.name);
}

void WorkspaceCardView::showDeleteConfirmation() {
    if (deleteConfirmation_) {
        return;
    }
    auto* alert = new QMessageBox(this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Delete Workspace?"));
    alert->setText(QStringLiteral("Delete Workspace?"));
    QString message = QStringLiteral("Are you sure you want to delete '") +
                      PlainText::excerpt(workspace_.name) +
                      QStringLiteral("'? This action cannot be undone.");
    if (workspace_.id == WorkspacesTabViewModel::shared().currentWorkspaceId()) {
        // The panels of the open workspace go with it: say so before they do.
        message += QStringLiteral("\n\nThis is the workspace that is open now. Deleting it "
                                  "starts a new session, with the desktop as at a first start.");
    }
    alert->setInformativeText(PlainText::forAutoText(message));
    AlertWidth::widen(*alert);
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* remove = alert->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    const std::string id = workspace_.id;
    connect(alert, &QMessageBox::buttonClicked, alert, [remove, id](QAbstractButton* button) {
        if (button == remove) {
            platform::startDetached(WorkspaceCardView::remove(id), "workspace card delete");
        }
    });
    deleteConfirmation_ = alert;
    alert->open();
}

namespace {

// The popover of a card: a popup window that closes on a click outside it and says when it
// has gone.
class InfoPopover : public QFrame {
public:
    InfoPopover(QWidget* content, std::function<void()> closed)
        : QFrame(nullptr, Qt::Popup)
        , closed_(std::move(closed)) {
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

protected:
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        if (auto closed = std::exchange(closed_, nullptr)) {
            closed();
        }
    }

private:
    std::function<void()> closed_;
};

} // namespace

void WorkspaceCardView::showInfo() {
    if (infoPopover_) {
        return;
    }
    const QPointer<WorkspaceCardView> self(this);
    auto* popover = new InfoPopover(new WorkspaceInfoView(workspace_), [self] {
        if (self) {
            self->infoClosed();
        }
    });
    infoPopover_ = popover;
    ExplorerPresenter::shared().setAutoHideSuspended(true);
    popover->adjustSize();
    // Beside the card, on the side with more room.
    const QRect card(mapToGlobal(QPoint(0, 0)), size());
    QPoint at(card.right() + 4, card.top());
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.x() + popover->width() > area.right()) {
            at.setX(card.left() - 4 - popover->width());
        }
        at.setY(std::clamp(at.y(), area.top(),
                           std::max(area.top(), area.bottom() - popover->height())));
    }
    popover->move(at);
    popover->show();
}

void WorkspaceCardView::infoClosed() {
    infoPopover_ = nullptr;
    ExplorerPresenter::shared().setAutoHideSuspended(false);
}

void WorkspaceCardView::paintEvent(QPaintEvent*) {
    const double hover = hoverAmount();
    if (hover <= 0 && !hasFocus()) {
        return;
    }
    QPainter painter(this);
    if (hover > 0) {
        QColor background = SystemColor(SystemColor::Role::controlBackground).resolve(palette());
        background.setAlphaF(static_cast<float>(background.alphaF() * hover));
        WorkspacePainting::roundedRect(painter, QRectF(rect()), 12, background,
                                       QColor(0, 0, 0, qRound(0.08 * 255 * hover)), 1);
    }
    if (hasFocus()) {
        WorkspacePainting::roundedRect(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 11,
                                       Qt::transparent, palette().color(QPalette::Highlight), 2);
    }
}

bool WorkspaceCardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == thumbnail_ && event->type() == QEvent::Resize) {
        overlay_->setGeometry(thumbnail_->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void WorkspaceCardView::enterEvent(QEnterEvent*) {
    setHovering(true);
}

void WorkspaceCardView::leaveEvent(QEvent*) {
    setHovering(false);
}

void WorkspaceCardView::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
}

void WorkspaceCardView::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) {
        this->click();
    }
}

void WorkspaceCardView::contextMenuEvent(QContextMenuEvent* event) {
    // From the menu key the menu opens over the card, wherever the pointer is.
    popUpContextMenu(event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(rect().center())
                                                                    : event->globalPos());
}

void WorkspaceCardView::popUpContextMenu(const QPoint& globalPosition) {
    QMenu* menu = buildContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

void WorkspaceCardView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        popUpContextMenu(mapToGlobal(rect().center()));
        return;
    }
    if (modifiers != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!event->isAutoRepeat()) {
            click();
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        emit moveRequested(this, event->key());
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void WorkspaceCardView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void WorkspaceCardView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool WorkspaceCardView::showsOpeningOverlay() const {
    return overlay_->showsSpinner();
}
