/*
 * Offers the choice of how to start: resume the auto-saved workspace, reopen the last saved one,
 * or go on with the desktop. The constructor reads the saved state from StartupSession, builds a
 * card for each choice and starts a capture of the desktop, whose picture reaches its card later.
 * show() fits the window to the screen and brings the cards in one by one. A press runs through
 * handleSelection, which bars further presses, into the coroutine carryOut, which does the
 * session's work, hides the dialog and calls onDismiss. Coroutines and delayed calls hold a weak
 * pointer to lifetime_ and test it before they touch the dialog after a wait.
 */
#include "Windows/StartupDialogWindow.h"

#include "Components/AppearAnimation.h"
#include "Components/CustomProgressView.h"
#include "Components/DesignSystem/AppIcon.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/PlaceholderThumbnailView.h"
#include "Components/StyledLabel.h"
#include "Components/SymbolView.h"
#include "Components/WorkspaceThumbnailView.h"
#include "QvnShared/QvnNotifications.h"
#include "Utilities/WindowFrame.h"
#include "Windows/ScreenFittedDialog.h"
#include "Windows/StartupSession.h"
#include "platform/DetachedTask.h"
#include "platform/Dispatch.h"
#include "platform/DispatchAwaitables.h"
#include "platform/NSApplication.h"
#include "platform/SharedInstances.h"
#include "platform/WindowLevels.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Core.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/SystemSound.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include <algorithm>

namespace {

constexpr int kWidth = 620;
constexpr int kHeight = 580;

// Turns empty bytes into no picture, so that the card gets the placeholder instead of a thumbnail
// with nothing to show.
std::optional<QByteArray> nonEmpty(QByteArray bytes) {
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    return bytes;
}

// The logo: the program's icon.
class LogoTile : public QWidget {
public:
    explicit LogoTile(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(96, 96);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        DesignSystem::AppIcon::icon().paint(&painter, rect());
    }
};

} // namespace

// Whether a workspace exists and whether it has a picture are kept apart: one stored without a
// picture still makes its card available, with the placeholder. An empty id means that none was
// opened before, and an id the session cannot find leaves the saved card unavailable.
void StartupDialogViewModel::loadWorkspaceData() {
    StartupSession& session = StartupSession::current();
    const std::string lastOpenedId = session.lastOpenedWorkspaceId();
    if (const auto autoSaved = session.autoSavedWorkspace()) {
        hasAutoSavedWorkspace = true;
        autoSavedScreenshot = nonEmpty(*autoSaved);
    }
    if (!lastOpenedId.empty()) {
        if (const auto saved = session.savedWorkspace(lastOpenedId)) {
            hasLastSavedWorkspace = true;
            lastSavedScreenshot = nonEmpty(*saved);
        }
    }
}

// Builds a row of icon tile, texts, thumbnail and chevron inside a button. The child widgets draw
// the contents, while paintEvent draws just the box, the outline and the focus ring around them.
StartupWorkspaceCard::StartupWorkspaceCard(const QString& title, const QString& description,
                                           const QString& icon, QColor accentColor,
                                           const std::optional<QByteArray>& screenshot,
                                           bool isAvailable, QWidget* parent)
    : QAbstractButton(parent)
    , accent_(accentColor)
    , isAvailable_(isAvailable)
    , hasScreenshot_(screenshot.has_value()) {
    setObjectName(title);
    // paintEvent does not draw this text, the StyledLabel below does. It gives the button its name
    // for assistive technology.
    setText(title);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row_ = row;
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(16);

    auto* iconTile = new QWidget(this);
    iconTile->setFixedSize(64, 64);
    auto* iconLayout = new QVBoxLayout(iconTile);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    // Icon and spinner share the tile's layout, and applyLook shows one of them at a time; the
    // hidden one takes no room, so the other is centred.
    icon_ = new SymbolView(icon, 28, iconTile);
    icon_->setBrush(QBrush(accent_));
    spinner_ = new CustomProgressView(24, std::nullopt, iconTile);
    spinner_->setFixedSize(28, 28);
    iconLayout->addWidget(icon_, 0, Qt::AlignCenter);
    iconLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    // The tile is the accent colour at alpha 40 of 255, about 16 percent.
    iconTile->setStyleSheet(QString("background: rgba(%1,%2,%3,40); border-radius: 12px;")
                                .arg(accent_.red())
                                .arg(accent_.green())
                                .arg(accent_.blue()));
    row->addWidget(iconTile);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    QFont titleFont = DesignSystem::Typography::body();
    titleFont.setWeight(QFont::DemiBold);
    texts->addWidget(new StyledLabel(title, titleFont, DesignSystem::Colors::primary(), this));
    auto* descriptionLabel = new StyledLabel(description, DesignSystem::Typography::subheadline(),
                                             DesignSystem::Colors::secondary(), this);
    descriptionLabel->setWordWrap(true);
    texts->addWidget(descriptionLabel);
    row->addLayout(texts, 1);

    QWidget* thumbnail = nullptr;
    if (screenshot) {
        // Made empty and then given the bytes: the picture is decoded off the main thread while
        // the dialog is being made and shown.
        auto* view = new WorkspaceThumbnailView(QByteArray(), std::nullopt, 16.0 / 9.0, 10, this);
        view->setThumbnailData(*screenshot);
        thumbnail = view;
    } else {
        thumbnail = new PlaceholderThumbnailView(16.0 / 9.0, 10, this);
    }
    thumbnail->setFixedSize(100, 56);
    thumbnail_ = thumbnail;
    row->addWidget(thumbnail);
    auto* chevron = new SymbolView("chevron.right.circle.fill", 22, this);
    row->addWidget(chevron);
    // Lets presses and hovering on the labels and pictures reach the card itself. It covers the
    // children that exist at this point, so a child added later has to set the attribute itself,
    // as setScreenshot does.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    opacity_ = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(opacity_);
    // Comes last because it uses icon_, spinner_ and opacity_, which must all be set by then.
    applyLook();
}

// Gives the card its picture after it was built. An existing thumbnail view just takes the new
// bytes; a placeholder is replaced in the row by a new view of the same size.
void StartupWorkspaceCard::setScreenshot(QByteArray screenshot) {
    hasScreenshot_ = true;
    if (auto* view = qobject_cast<WorkspaceThumbnailView*>(thumbnail_)) {
        view->setThumbnailData(std::move(screenshot));
        return;
    }
    auto* view = new WorkspaceThumbnailView(QByteArray(), std::nullopt, 16.0 / 9.0, 10, this);
    view->setFixedSize(100, 56);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // replaceWidget hands back the old layout item, which is the caller's to delete, and leaves
    // the old widget alive, so each is deleted on its own. The replacing has to come first, while
    // the placeholder is still in the layout.
    delete row_->replaceWidget(thumbnail_, view);
    delete thumbnail_;
    thumbnail_ = view;
    view->setThumbnailData(std::move(screenshot));
}

void StartupWorkspaceCard::setLoading(bool loading) {
    isLoading_ = loading;
    if (loading) {
        // enterEvent and leaveEvent do nothing while the card is loading, so a hover left set here
        // would outlast the pointer's leaving.
        isHovering_ = false;
    }
    applyLook();
}

// Fades the card in while it rises to its place. The position is read at the start, so the layout
// must have placed the card by then.
void StartupWorkspaceCard::appear() {
    laidOut_ = pos();
    entry_.run(AnimationCurve::easeOut(kEntryDuration), [this](double progress) {
        // The opacity is held within 0 and 1, but the move uses the curve's own value. At a
        // progress of 0.25 the card stands three quarters of kEntryOffset below its place.
        shownProgress_ = std::clamp(progress, 0.0, 1.0);
        if (laidOut_) {
            move(laidOut_->x(),
                 laidOut_->y() + static_cast<int>(std::lround(kEntryOffset * (1.0 - progress))));
        }
        applyLook();
    });
}

// The one place where availability, loading and entry progress become what is seen; whatever
// changes one of them calls this afterwards. A card that is unavailable or loading is disabled, so
// it takes neither clicks nor the focus.
void StartupWorkspaceCard::applyLook() {
    const bool active = isAvailable_ && !isLoading_;
    setEnabled(active);
    icon_->setVisible(!isLoading_);
    spinner_->setVisible(isLoading_);
    // The two factors multiply: an unavailable card halfway through its entry has 0.5 * 0.5 = 0.25
    // and ends at 0.5.
    const double opacity = shownProgress_ * (active ? 1.0 : 0.5);
    opacity_->setOpacity(opacity);
    // At full opacity the effect has nothing to add, so it is switched off and the card is painted
    // without it.
    opacity_->setEnabled(opacity < 1.0);
    update();
}

void StartupWorkspaceCard::enterEvent(QEnterEvent*) {
    if (isAvailable_ && !isLoading_) {
        isHovering_ = true;
        update();
    }
}

void StartupWorkspaceCard::leaveEvent(QEvent*) {
    if (isAvailable_ && !isLoading_) {
        isHovering_ = false;
        update();
    }
}

void StartupWorkspaceCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the hover's outline of 2 reaches 1 point outwards and just
    // fits the widget. The focus ring below is 3 wide and inset by 1.5 for the same reason.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The fill token is itself translucent; not hovering takes 0.6 of it.
    QColor fill = DesignSystem::Colors::controlBackground().resolve(palette());
    fill.setAlphaF(fill.alphaF() * (isHovering_ ? 1.0F : 0.6F));
    QColor outline = isHovering_ ? accent_ : QColor(0, 0, 0);
    outline.setAlphaF(isHovering_ ? 0.5F : 0.08F);
    painter.setBrush(fill);
    painter.setPen(QPen(outline, isHovering_ ? 2 : 1));
    painter.drawRoundedRect(box, 12, 12);
    if (hasFocus()) {
        // The keyboard's card: a ring a person can tell from the hover's outline.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 12, 12);
    }
}

// Return and Enter press the card, and the arrows walk the Tab chain, which passes over disabled
// cards. Space is left to QAbstractButton, as are keys with a modifier other than the keypad's.
void StartupWorkspaceCard::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key presses once; its repeats are swallowed.
        if (!event->isAutoRepeat()) {
            click();
        }
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Left:
        focusNextPrevChild(false);
        event->accept();
        return;
    case Qt::Key_Down:
    case Qt::Key_Right:
        focusNextPrevChild(true);
        event->accept();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void StartupWorkspaceCard::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    update();
}

void StartupWorkspaceCard::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    update();
}

StartupDialogWindow& StartupDialogWindow::shared() {
    return platform::SharedInstances::get<StartupDialogWindow>();
}

StartupDialogWindow::StartupDialogWindow()
    : Window(/*usesBlur*/ true, /*preload*/ true) {
    // Has to run before the cards are made, since the table below copies the pictures and the
    // availability out of the view model.
    viewModel_.loadWorkspaceData();
    // No title bar: the dialog draws all of itself.
    auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window->setObjectName("StartupDialogWindow");
    window->setWindowTitle("Quorvane");
    auto* content = new DialogContent();
    scroll_ = ScreenFittedDialog::wrap(*window, content, QSize(kWidth, kHeight));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(40);
    header_ = new QWidget(content);
    auto* headerLayout = new QVBoxLayout(header_);
    headerLayout->setSpacing(20);
    logo_ = new LogoTile(header_);
    logo_->setObjectName("logo");
    headerLayout->addWidget(logo_, 0, Qt::AlignHCenter);
    texts_ = new QWidget(header_);
    texts_->setObjectName("texts");
    auto* texts = new QVBoxLayout(texts_);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    texts->addWidget(DialogParts::centredText("Welcome to Quorvane®",
                                              DesignSystem::Typography::title1(),
                                              DesignSystem::Colors::primary(), texts_));
    texts->addWidget(DialogParts::centredText("Choose how you'd like to start",
                                              DesignSystem::Typography::body(),
                                              DesignSystem::Colors::secondary(), texts_));
    headerLayout->addWidget(texts_);
    column->addWidget(header_);
    column->addSpacing(24);

    auto* cards = new QVBoxLayout();
    cards->setContentsMargins(32, 0, 32, 40);
    cards->setSpacing(12);
    struct CardText {
        StartupOption option;
        const char* title;
        const char* description;
        const char* icon;
        QColor accent;
        std::optional<QByteArray> screenshot;
        bool available;
    };
    // The desktop's card is available whatever has been saved, so there is at least one choice to
    // make. Its picture is normally still to come from captureDesktop, and it starts with the
    // placeholder.
    const CardText cardTexts[] = {
        {StartupOption::autoSaved, "Continue Where You Left Off",
         "Resume your auto-saved workspace with unsaved changes", "clock.arrow.circlepath",
         QColor(0, 122, 255), viewModel_.autoSavedScreenshot, viewModel_.hasAutoSavedWorkspace},
        {StartupOption::lastSaved, "Reopen Your Previous Workspace",
         "Start from your last manually saved state", "bookmark.fill", QColor(175, 82, 222),
         viewModel_.lastSavedScreenshot, viewModel_.hasLastSavedWorkspace},
        {StartupOption::createNew, "Proceed to the Desktop", "Begin with your desktop as-is",
         "plus.square.on.square", QColor(52, 199, 89), viewModel_.currentDesktopScreenshot, true},
    };
    for (const CardText& text : cardTexts) {
        auto* card = new StartupWorkspaceCard(text.title, text.description, text.icon, text.accent,
                                              text.screenshot, text.available, content);
        const StartupOption option = text.option;
        // The option is captured by value because the table is gone once the constructor returns.
        // With the card as context, the connection ends when the card does.
        QObject::connect(card, &QAbstractButton::clicked, card,
                         [this, option] { handleSelection(option); });
        cards->addWidget(card);
        // The option's number is the card's index in cards_, which handleSelection, captureDesktop
        // and card() rely on. A new option needs a slot there.
        cards_[static_cast<size_t>(option)] = card;
    }
    column->addLayout(cards);
    column->addStretch(1);

    // Level and transparency are set before the window is handed to the base class, so it is
    // already fully transparent when its views are preloaded.
    WindowFrame::setLevel(*window, platform::NSWindowLevel::statusBar + 1);
    WindowFrame::setAlpha(*window, 0.0);
    setWindow(window);
    preloadViewHierarchy();
    // Started last, because the coroutine ends by writing to cards_, which has to be filled.
    platform::startDetached(captureDesktop(), "start-up desktop picture");
}

QCoro::Task<void> StartupDialogWindow::captureDesktop() {
    // Taken before the first wait. Afterwards the dialog may be gone, and no member may be read
    // until this has been tested.
    const std::weak_ptr<int> alive = lifetime_;
    // Taken, scaled and encoded off the main thread: the dialog shows meanwhile.
    StartupSession* session = &StartupSession::current();
    auto grabbing = platform::dispatch::onGlobalQueue([session] { return session->grabDesktop(); });
    QByteArray picture = co_await grabbing;
    // A failed capture gives no bytes, and the card then keeps its placeholder.
    if (alive.expired() || picture.isEmpty()) {
        co_return;
    }
    // The view model takes a copy first, since the next line moves the bytes away.
    viewModel_.currentDesktopScreenshot = picture;
    cards_[static_cast<size_t>(StartupOption::createNew)]->setScreenshot(std::move(picture));
}

StartupWorkspaceCard* StartupDialogWindow::card(StartupOption option) const {
    return cards_[static_cast<size_t>(option)];
}

void StartupDialogWindow::show() {
    if (window()) {
        // The fit is repeated at each showing, with the same preferred size the constructor
        // passed.
        ScreenFittedDialog::fit(*window(), *scroll_, QSize(kWidth, kHeight));
    }
    Window::show();
    // The entry: the logo and texts first, then the cards one after another.
    AppearAnimation::run(*logo_, 0.1, AnimationCurve::spring(0.5, 0.7, 0));
    AppearAnimation::run(*texts_, 0.3, AnimationCurve::easeOut(0.4));
    const std::weak_ptr<int> alive = lifetime_;
    // One delay in seconds for each entry of cards_, which the loop indexes by; a fourth card
    // needs a fourth delay.
    const double delays[] = {0.5, 0.6, 0.7};
    for (size_t i = 0; i < cards_.size(); ++i) {
        platform::dispatch::MainQueue::asyncAfter(delays[i], [this, alive, i] {
            if (!alive.expired()) {
                cards_[i]->appear();
            }
        });
    }
}

// Closing the dialog without choosing quits the program instead of going on to the desktop.
bool StartupDialogWindow::windowShouldClose() {
    platform::NSApplication::terminate();
    return true;
}

// Takes the first press and starts its work. The other cards stay enabled, so it is isLoading_
// that turns their presses away until carryOut is done.
void StartupDialogWindow::handleSelection(StartupOption option) {
    // Marked at the press, not when the task starts: a second press in between is dropped too,
    // and its card shows no spinner.
    if (isLoading_) {
        return;
    }
    isLoading_ = true;
    loadingOption_ = option;
    for (auto* card : cards_) {
        card->setLoading(card == cards_[static_cast<size_t>(option)]);
    }
    platform::startDetached(carryOut(option), "start-up choice");
}

// Does the session's work for the choice, then closes the dialog. The resumed workspace is started
// without a wait; the other two are awaited, and the dialog stays up with its spinner meanwhile.
QCoro::Task<void> StartupDialogWindow::carryOut(StartupOption option) {
    const std::weak_ptr<int> alive = lifetime_;
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::click));
    StartupSession& session = StartupSession::current();
    switch (option) {
    case StartupOption::autoSaved:
        session.pickUpWhereYouLeftOff();
        break;
    case StartupOption::lastSaved: {
        const std::string id = session.lastOpenedWorkspaceId();
        // Without an id there is nothing to open, and the dialog still closes as after any other
        // choice.
        if (!id.empty()) {
            auto opening = session.open(id);
            co_await opening;
        }
        break;
    }
    case StartupOption::createNew: {
        auto starting = session.newSession();
        co_await starting;
        // Posted once the new session has started, and only with the desktopPanels feature
        // enabled. Nothing between the wait and the test of alive below touches a member.
        if (qvncore::FeatureFlags::isEnabled(qvncore::Feature::desktopPanels)) {
            platform::NotificationCenter::workspaceCenter().post(
                qvnshared::notifications::panelArrangementNotification, {},
                QVariantMap{{"panels", 2}});
        }
        break;
    }
    }
    // The dialog may have been destroyed during a wait, and everything from here on uses its
    // members.
    if (alive.expired()) {
        co_return;
    }
    isLoading_ = false;
    hide();
    // Moved out and cleared before the call, so the action runs once and may set a new onDismiss
    // or destroy the dialog. For the same reason no member is used after it.
    auto action = std::move(onDismiss);
    onDismiss = nullptr;
    if (action) {
        action();
    }
}
