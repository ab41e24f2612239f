/*
 * Builds the notifications screen and turns each change in the shared model into moves of row
 * widgets. User actions go to the model; its messagesChanged signal leads to rebuild(), which sets
 * the tabs, the bulk buttons and the empty state and then has rebuildRows() match widgets to
 * messages by id. A row sits in one of two maps, listed or leaving, and passes between them as its
 * message goes or comes back. Opening and closing a page works beside this: both layers stay
 * stacked and their transitions share one stage. The constructor must create the transitions
 * before its first rebuild(), which uses them unchecked.
 */
#include "Windows/Notifications/NotificationsTabView.h"

#include "Components/DesignSystem/AnimatedValue.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/LayerSlideTransition.h"
#include "Components/ScaleFadeTransition.h"
#include "Components/ScrollFocus.h"
#include "Components/StyledLabel.h"
#include "Components/SymbolView.h"
#include "ViewModels/MessageDisplay.h"
#include "ViewModels/NotificationsViewModel.h"
#include "Windows/Notifications/FilterTab.h"
#include "Windows/Notifications/NotificationDetailView.h"
#include "Windows/Notifications/NotificationRow.h"
#include "Windows/Notifications/SymbolTextButton.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/SystemSound.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWidgetItem>

#include <algorithm>

namespace {

// The scale a row grows from as it comes and shrinks to as it goes.
constexpr double kRowHiddenScale = 0.95;
// The object name under which of() finds a row's mover, so no pointer to it is kept elsewhere.
const char* const kRowMoveName = "NotificationRowMove";

// A row's way from where it stood to the place the list now gives it, so that the rows below
// a row that comes or goes glide to their new places instead of jumping.
class NotificationRowMove : public QObject {
public:
    // The row is the parent, so the mover is deleted with it; each change of the animated value
    // places the row anew.
    explicit NotificationRowMove(QWidget& row)
        : QObject(&row)
        , row_(&row) {
        setObjectName(kRowMoveName);
        remaining_.setChanged([this] { place(); });
    }
    // The callback goes first, so that no late change of the value calls place() while the members
    // are being destroyed.
    ~NotificationRowMove() override { remaining_.setChanged({}); }

    // Gives null for a row that has never had to glide.
    static NotificationRowMove* of(const QWidget& row) {
        // By name: the class has no meta-object of its own to cast with.
        return static_cast<NotificationRowMove*>(
            row.findChild<QObject*>(kRowMoveName, Qt::FindDirectChildrenOnly));
    }

    // Where the list's layout puts the row.
    void setBase(const QRect& base) {
        // When the layout runs again in the middle of a glide, only the base changes; what is left
        // of the offset is added on top, so the row does not snap to its place.
        base_ = base;
        place();
    }
    // A default QRect is invalid, so this is false until the layout has placed the row through its
    // slot.
    bool hasBase() const { return base_.isValid(); }
    // From `fromY` (where the row is seen now) to its base.
    void start(int fromY, const AnimationCurve& curve) {
        // Measured against the current base, so the layout must have run first. A row seen at y
        // 140 whose base is now 76 gets a delta of 64; at 0.5 remaining it is drawn at 76 + 32 =
        // 108, at 0 it rests at 76.
        delta_ = fromY - base_.y();
        remaining_.setValue(1.0);
        remaining_.animateTo(0.0, curve);
    }

private:
    void place() {
        if (row_ && base_.isValid()) {
            const int offset = static_cast<int>(std::lround(delta_ * remaining_.value()));
            row_->setGeometry(base_.translated(0, offset));
        }
    }

    // Guarded, so that place() does nothing once the row is gone.
    QPointer<QWidget> row_;
    QRect base_;
    // Signed distance from the base to the start of the glide: positive when the row moves up to
    // its place.
    int delta_ = 0;
    // Share of delta_ still to go, from 1 to 0; at rest it is 0 and the row sits on its base.
    AnimatedValue remaining_{0.0};
};

// A row's place in the list; a row on its way there is drawn where its way has brought it.
class NotificationRowSlot : public QWidgetItem {
public:
    explicit NotificationRowSlot(QWidget* row)
        : QWidgetItem(row) {}

    // The layout would otherwise put the row straight at its final place on each pass and undo a
    // glide. The mover is looked up on each call, so one made after the slot is still found.
    void setGeometry(const QRect& rect) override {
        if (NotificationRowMove* move = NotificationRowMove::of(*widget())) {
            move->setBase(rect);
        } else {
            QWidgetItem::setGeometry(rect);
        }
    }
};

// Colours are resolved at each paint, so the bar follows a change of palette.
class HeaderBar : public QWidget {
public:
    explicit HeaderBar(QWidget* parent)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), DesignSystem::Colors::windowBackground().resolve(palette()));
        QColor rule = DesignSystem::Colors::separator().resolve(palette());
        // Scales the colour's own alpha instead of replacing it: a separator of alpha 0.5 is drawn
        // at 0.075.
        rule.setAlphaF(rule.alphaF() * 0.15);
        painter.fillRect(QRect(0, height() - 1, width(), 1), rule);
    }
};

class EmptyCircle : public QWidget {
public:
    explicit EmptyCircle(QWidget* parent)
        : QWidget(parent) {
        // A square widget, so that the ellipse drawn in its rect is a circle.
        setFixedSize(80, 80);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = DesignSystem::Colors::controlBackground().resolve(palette());
        fill.setAlphaF(fill.alphaF() * 0.3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
    }
};

} // namespace

NotificationsTabView::NotificationsTabView(QWidget* parent)
    : QWidget(parent)
    , viewModel_(NotificationsViewModel::shared()) {
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window,
                        DesignSystem::Colors::windowBackground().resolve(palette()));
    setPalette(background);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    layered_ = new QWidget(this);
    layers_ = new QStackedLayout(layered_);
    // Both layers rest in place, one over the other; which one shows is the transitions'
    // business, and the stage draws them while they slide.
    layers_->setStackingMode(QStackedLayout::StackAll);
    // Made before the list's and the pages' transitions, which all take it by reference.
    stage_ = new LayerSlideStage(*layered_);
    outer->addWidget(layered_);

    listLayer_ = new QWidget(layered_);
    listLayer_->setMinimumHeight(400);
    // Painted whole, so that its picture fades over the screen's own background.
    listLayer_->setAutoFillBackground(true);
    auto* list = new QVBoxLayout(listLayer_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);

    auto* header = new HeaderBar(listLayer_);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(24, 12, 24, 12);
    headerLayout->setSpacing(16);
    auto* tabRow = new QHBoxLayout();
    tabRow->setSpacing(4);
    for (NotificationFilter filter : allNotificationFilters) {
        auto* tab = new FilterTab(filter, header);
        // The filter is captured by value, as the loop variable is gone by the time of a click.
        connect(tab, &QAbstractButton::clicked, this,
                [this, filter] { setSelectedFilter(filter); });
        tabRow->addWidget(tab);
        tabs_.push_back(tab);
    }
    headerLayout->addLayout(tabRow);
    headerLayout->addStretch();
    auto* bulk = new QHBoxLayout();
    bulk->setSpacing(12);
    markAllReadButton_ = new SymbolTextButton(
        QStringLiteral("eye"), 11, QFont::Normal, QStringLiteral("Mark All Read"),
        DesignSystem::Typography::caption(), DesignSystem::Colors::secondary(),
        QStringLiteral("Mark all notifications as read"), header);
    dismissAllButton_ = new SymbolTextButton(
        QStringLiteral("xmark.circle"), 11, QFont::Normal, QStringLiteral("Dismiss All"),
        DesignSystem::Typography::caption(), DesignSystem::Colors::secondary(),
        QStringLiteral("Dismiss all notifications"), header);
    connect(markAllReadButton_, &QPushButton::clicked, this, &NotificationsTabView::markAllRead);
    connect(dismissAllButton_, &QPushButton::clicked, this, &NotificationsTabView::dismissAll);
    bulk->addWidget(markAllReadButton_);
    bulk->addWidget(dismissAllButton_);
    // The bulk actions fade in and out with the messages they act on.
    new ScaleFadeTransition(*markAllReadButton_, 1.0);
    // The pointer is not kept: rebuild() finds the transition again through the button. A scale of
    // 1.0 means it fades without changing size.
    new ScaleFadeTransition(*dismissAllButton_, 1.0);
    headerLayout->addLayout(bulk);
    list->addWidget(header);

    auto* body = new QWidget(listLayer_);
    listOrEmpty_ = new QStackedLayout(body);
    scroll_ = new QScrollArea(body);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The host takes the viewport's width, so rows are laid out to fit and no sideways scrolling
    // is needed.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollFocus::keepFocusInView(scroll_);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rowsHost_ = new QWidget(scroll_);
    rowsLayout_ = new QVBoxLayout(rowsHost_);
    rowsLayout_->setContentsMargins(16, 12, 16, 12);
    rowsLayout_->setSpacing(4);
    // The stretch stays the last item: rows are inserted at indexes before it, and it takes the
    // spare height so that a few rows stay at the top.
    rowsLayout_->addStretch(1);
    scroll_->setWidget(rowsHost_);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        const QScrollBar* bar = scroll_->verticalScrollBar();
        // True within one page of the end. With 2400 of content in a 600 viewport the maximum is
        // 1800 and the page step 600, so more rows are made from 1200 on.
        if (value >= bar->maximum() - bar->pageStep()) {
            materializeMore();
        }
    });
    listOrEmpty_->addWidget(scroll_);

    emptyState_ = new QWidget(body);
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setSpacing(20);
    empty->addStretch(1);
    auto* circle = new EmptyCircle(emptyState_);
    auto* circleLayout = new QVBoxLayout(circle);
    circleLayout->setContentsMargins(0, 0, 0, 0);
    emptySymbol_ = new SymbolView(QStringLiteral("checkmark.circle"), 36, circle);
    QColor symbolColor = DesignSystem::Colors::secondary().resolve(palette());
    symbolColor.setAlphaF(symbolColor.alphaF() * 0.6);
    emptySymbol_->setBrush(QBrush(symbolColor));
    circleLayout->addWidget(emptySymbol_, 0, Qt::AlignCenter);
    empty->addWidget(circle, 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(8);
    texts->setContentsMargins(32, 0, 32, 0);
    // Both labels start empty; rebuild() gives them the texts of the selected filter when there is
    // nothing to show.
    emptyTitle_ = new StyledLabel(QString(), DesignSystem::Typography::title2(),
                                  DesignSystem::Colors::primary(), emptyState_);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyMessage_ = new StyledLabel(QString(), DesignSystem::Typography::body(),
                                    DesignSystem::Colors::secondary(), emptyState_);
    emptyMessage_->setAlignment(Qt::AlignCenter);
    emptyMessage_->setWordWrap(true);
    texts->addWidget(emptyTitle_);
    texts->addWidget(emptyMessage_);
    empty->addLayout(texts);
    empty->addStretch(1);
    listOrEmpty_->addWidget(emptyState_);
    // The empty state fades in over the rows still fading out, and out over the rows coming.
    listOrEmpty_->setStackingMode(QStackedLayout::StackAll);
    // It has nothing to click; the rows under it keep theirs.
    emptyState_->setAttribute(Qt::WA_TransparentForMouseEvents);
    emptyTransition_ = new ScaleFadeTransition(*emptyState_, 1.0);
    list->addWidget(body, 1);

    layers_->addWidget(listLayer_);
    listTransition_ = new LayerSlideTransition(*listLayer_, *stage_);

    connect(&viewModel_, &NotificationsViewModel::messagesChanged, this, [this] { rebuild(); });
    connect(&viewModel_, &NotificationsViewModel::openMessageRequested, this,
            &NotificationsTabView::openPendingMessage);
    // Without animation, as there is no earlier state to move from. The rows are made before a
    // page may open over them.
    rebuild(false);
    // A request made before the connection above existed sent its signal to nobody here, so the
    // model is asked once directly.
    openPendingMessage();
}

NotificationsTabView::~NotificationsTabView() = default;

// Copies in the model's order, so the result stays valid when the model's list changes.
std::vector<qvncore::Message> NotificationsTabView::pinnedMessages() const {
    std::vector<qvncore::Message> out;
    for (const auto& message : viewModel_.messages()) {
        if (message.pinned) {
            out.push_back(message);
        }
    }
    return out;
}

std::vector<qvncore::Message> NotificationsTabView::filteredMessages() const {
    return selectedFilter_ == NotificationFilter::all ? viewModel_.messages() : pinnedMessages();
}

// Choosing the current filter again keeps the rows made so far. A real change goes back to the
// first batch, so 120 rows made under one filter do not force 120 under the next.
void NotificationsTabView::setSelectedFilter(NotificationFilter filter) {
    if (filter == selectedFilter_) {
        return;
    }
    selectedFilter_ = filter;
    materialized_ = kRowBatch;
    rebuild();
}

void NotificationsTabView::rebuild(bool animated) {
    const auto shown = filteredMessages();
    // Both totals are counted whichever filter is selected, because each tab shows its own number.
    const int all = static_cast<int>(viewModel_.messages().size());
    const int pinned = static_cast<int>(pinnedMessages().size());
    for (FilterTab* tab : tabs_) {
        tab->setState(tab->filter() == selectedFilter_,
                      tab->filter() == NotificationFilter::all ? all : pinned, animated);
    }
    const auto& curve = DesignSystem::Animation::quick();
    for (QWidget* button :
         {static_cast<QWidget*>(markAllReadButton_), static_cast<QWidget*>(dismissAllButton_)}) {
        ScaleFadeTransition* transition = ScaleFadeTransition::of(*button);
        if (!animated) {
            transition->setPresence(shown.empty() ? 0.0 : 1.0);
        } else if (shown.empty()) {
            transition->leave(curve);
        } else {
            transition->enter(curve);
        }
        // A button on its way out is not clicked again.
        button->setAttribute(Qt::WA_TransparentForMouseEvents, shown.empty());
    }
    if (shown.empty()) {
        emptySymbol_->setSymbolName(emptyStateSymbol(selectedFilter_));
        emptyTitle_->setText(emptyStateTitle(selectedFilter_));
        emptyMessage_->setText(emptyStateMessage(selectedFilter_));
        emptyState_->raise();
        // The list (and its scroll bar) goes once the empty state covers it.
        const QPointer<QScrollArea> scroll = scroll_;
        // Holds only a guarded pointer to the scroll area, since it may run after the fade, when
        // the screen could be gone.
        auto hideList = [scroll] {
            if (scroll) {
                scroll->hide();
            }
        };
        // When the empty state is already coming in, as on a switch between two empty filters,
        // only its texts change; the earlier enter() still has hideList to run.
        if (animated && !emptyTransition_->isEntering()) {
            emptyTransition_->enter(curve, hideList);
        } else if (!animated) {
            emptyTransition_->setPresence(1.0);
            hideList();
        }
    } else {
        // Shown before the empty state starts to fade, so that the rows are already there beneath
        // it.
        scroll_->show();
        if (animated) {
            emptyTransition_->leave(curve);
        } else {
            emptyTransition_->setPresence(0.0);
        }
    }
    // Also needed when nothing is shown: this is what sends the remaining rows away.
    rebuildRows(animated);
}

// The callbacks hold the id, not the message, since the model's copy may change or go while the
// row lives.
NotificationRow* NotificationsTabView::makeRow(const qvncore::Message& message) {
    const std::string id = message.id;
    auto* row = new NotificationRow(
        message,
        [this, id] {
            // Marked read first and looked up afterwards, so that the page opens with the message
            // as it is now. If the id is no longer listed, nothing opens.
            viewModel_.markRead(id);
            for (const auto& current : viewModel_.messages()) {
                if (current.id == id) {
                    openMessage(current);
                    return;
                }
            }
        },
        [this, id] { viewModel_.dismiss(id, true); }, [this, id] { viewModel_.togglePin(id); },
        [this, id] { viewModel_.markRead(id); }, rowsHost_);
    return row;
}

// Matches the wanted messages to existing rows by taking them out of rowsById_; whatever is left
// there has to go. With rows A, B, C and messages A, C, D, it keeps A and C, makes D and lets B
// leave.
void NotificationsTabView::rebuildRows(bool animated) {
    const auto shown = filteredMessages();
    // With 100 messages and a limit of 40 this is 40; with 25 messages it is 25.
    const size_t wanted = std::min(shown.size(), static_cast<size_t>(materialized_));
    const auto& curve = DesignSystem::Animation::quick();
    // Where each row is seen before the change: the rows that stay glide from there.
    const bool glide = animated && isVisible();
    // Filled only when gliding, with the y of each reused row before the layout changes.
    QHash<NotificationRow*, int> seenAt;
    QHash<QString, NotificationRow*> kept;
    std::vector<NotificationRow*> order;
    order.reserve(wanted);
    for (size_t i = 0; i < wanted; ++i) {
        const QString id = MessageDisplay::idText(shown[i]);
        NotificationRow* row = rowsById_.take(id);
        if (row == nullptr) {
            // A leaving row is out of the layout but still a child of the host; layOutRows() puts
            // it back.
            row = leavingById_.take(id);
            if (row != nullptr) {
                // Back before it was gone: it turns round where it stands.
                row->setAttribute(Qt::WA_TransparentForMouseEvents, false);
                ScaleFadeTransition::of(*row)->enter(curve);
            }
        }
        if (row == nullptr) {
            row = makeRow(shown[i]);
            if (animated) {
                // It comes in its place.
                auto* transition = new ScaleFadeTransition(*row, kRowHiddenScale);
                transition->setPresence(0.0);
                transition->enter(curve);
            }
        } else {
            // The same widget takes the new content, so a change such as read or pinned does not
            // replace the row.
            row->setMessage(shown[i]);
            if (glide) {
                // The position on screen, even in the middle of a glide, so a second change starts
                // from where the row is seen. The mover must exist before the layout runs, or the
                // slot would place the row directly.
                seenAt.insert(row, row->y());
                if (NotificationRowMove::of(*row) == nullptr) {
                    new NotificationRowMove(*row);
                }
            }
        }
        kept.insert(id, row);
        order.push_back(row);
    }
    // Rows whose messages left the list (or the batch) go.
    for (auto it = rowsById_.cbegin(); it != rowsById_.cend(); ++it) {
        NotificationRow* row = it.value();
        // Frees the row's place in the layout at once, while the widget itself stays where it was.
        rowsLayout_->removeWidget(row);
        if (!animated) {
            // Hidden now because deleteLater() only acts once control returns to the event loop.
            row->hide();
            row->deleteLater();
            continue;
        }
        // It fades where it stood, under the rows that take its place, out of reach of the
        // pointer.
        delete NotificationRowMove::of(*row);
        row->lower();
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A row made without animation, in the first build or on scrolling, has no transition
        // until now.
        ScaleFadeTransition* transition = ScaleFadeTransition::of(*row);
        if (transition == nullptr) {
            transition = new ScaleFadeTransition(*row, kRowHiddenScale);
        }
        // Entered before leave() starts, so that rowLeft() finds the entry whenever the fade ends.
        leavingById_.insert(it.key(), row);
        const QPointer<NotificationRow> leaving = row;
        const QString id = it.key();
        transition->leave(curve, [this, id, leaving] {
            if (leaving) {
                rowLeft(id, leaving);
            }
        });
    }
    // Replaces the old map only after the loop above has walked it; rows now leaving are thereby
    // no longer listed.
    rowsById_ = std::move(kept);
    // Must come before the move on the next line, which empties order.
    layOutRows(order);
    rowOrder_ = std::move(order);
    if (seenAt.isEmpty()) {
        return;
    }
    // The new places, now, so that each row knows its way.
    rowsLayout_->activate();
    for (auto it = seenAt.cbegin(); it != seenAt.cend(); ++it) {
        NotificationRowMove* move = NotificationRowMove::of(*it.key());
        // Without a base the layout has not placed the row through its mover. A row still at its
        // old y needs no new start, and one in the middle of a glide with an unchanged base simply
        // carries on.
        if (move != nullptr && move->hasBase() && it.key()->y() != it.value()) {
            move->start(it.value(), curve);
        }
    }
}

// After step i the first i + 1 items are right, so rows already in place are not touched. From A,
// B, C to C, A, B only C is moved: once it is at 0, A and B are at 1 and 2.
void NotificationsTabView::layOutRows(const std::vector<NotificationRow*>& order) {
    // In list order, before the closing stretch.
    for (size_t i = 0; i < order.size(); ++i) {
        const int at = rowsLayout_->indexOf(order[i]);
        if (at != static_cast<int>(i)) {
            if (at >= 0) {
                rowsLayout_->removeWidget(order[i]);
            }
            // A slot instead of addWidget()'s plain item, so that the layout's geometry reaches
            // the mover. The layout owns the slot, and removeWidget() deletes it.
            rowsLayout_->insertItem(static_cast<int>(i), new NotificationRowSlot(order[i]));
        }
        // A child created under a parent that is already visible stays hidden until it is shown.
        order[i]->show();
    }
}

void NotificationsTabView::rowLeft(const QString& id, NotificationRow* row) {
    // The id may by now stand for another leaving row, whose entry must stay.
    if (leavingById_.value(id) == row) {
        leavingById_.remove(id);
    }
    row->hide();
    // Deferred, because this runs inside the callback of the row's own transition.
    row->deleteLater();
}

// In the hash's order, which is not the list order.
std::vector<NotificationRow*> NotificationsTabView::leavingRows() const {
    std::vector<NotificationRow*> rows;
    for (NotificationRow* row : leavingById_) {
        rows.push_back(row);
    }
    return rows;
}

// The limit may pass the number of messages: for 100 it goes 40, 80, 120, and rebuildRows() caps
// it. Once all have rows, further scrolling returns here at once.
void NotificationsTabView::materializeMore() {
    if (static_cast<size_t>(materialized_) >= filteredMessages().size()) {
        return;
    }
    materialized_ += kRowBatch;
    // Rows made as the list scrolls are simply there.
    rebuildRows(false);
}

std::vector<NotificationRow*> NotificationsTabView::rows() const {
    return rowOrder_;
}

FilterTab* NotificationsTabView::filterTab(NotificationFilter filter) const {
    for (FilterTab* tab : tabs_) {
        if (tab->filter() == filter) {
            return tab;
        }
    }
    return nullptr;
}

bool NotificationsTabView::isShowingEmptyState() const {
    // Already true while the empty state is still fading in.
    return emptyTransition_->isEntering();
}

QString NotificationsTabView::emptyStateTitleText() const {
    return emptyTitle_->text();
}

void NotificationsTabView::markAllRead() {
    // No filter is passed on, unlike dismissAll(), which goes through the shown messages only.
    viewModel_.markAllRead();
}

void NotificationsTabView::dismissAll() {
    // A copy, since each dismissal can change the model's list during the loop. It covers all
    // messages under the filter, also those without a row yet.
    const auto snapshot = filteredMessages();
    if (snapshot.empty()) {
        return;
    }
    // Played once here, before the loop, however many messages go.
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::click));
    for (const auto& message : snapshot) {
        viewModel_.dismiss(message.id, false);
    }
}

void NotificationsTabView::openMessage(const qvncore::Message& message) {
    // A copy, kept for its id; it does not follow later changes in the model.
    selectedMessage_ = message;
    const QString id = MessageDisplay::idText(message);
    if (detail_ != nullptr) {
        // The open page follows the new message; nothing moves.
        detail_->setMessageId(id);
        return;
    }
    detail_ = new NotificationDetailView(
        id, [this] { closeDetail(); },
        [this] {
            // Read at the time of the click, so it pins the message the page shows after a switch;
            // it is empty once the page has been closed.
            if (selectedMessage_) {
                viewModel_.togglePin(selectedMessage_->id);
            }
        },
        layered_);
    layers_->addWidget(detail_);
    auto* transition = new LayerSlideTransition(*detail_, *stage_);
    // Starts fully out, so that enter() has the whole way to go.
    transition->setPresence(0.0);
    // Over the list, and over a page still leaving.
    detail_->raise();
    transition->enter(DesignSystem::Animation::standard());
    listTransition_->leave(DesignSystem::Animation::standard());
}

void NotificationsTabView::closeDetail() {
    selectedMessage_.reset();
    listTransition_->enter(DesignSystem::Animation::standard());
    if (detail_ == nullptr) {
        return;
    }
    QPointer<NotificationDetailView> leaving = detail_;
    // Cleared at once, not after the slide, so that a message opened meanwhile gets a page of its
    // own instead of the one leaving.
    detail_ = nullptr;
    // A leaving page stays over the list and lets clicks through to the list coming back.
    leaving->raise();
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The page has to live until its slide ends; the guarded pointer covers its being deleted
    // earlier with the screen.
    LayerSlideTransition::of(*leaving)->leave(DesignSystem::Animation::standard(), [leaving] {
        if (leaving) {
            leaving->deleteLater();
        }
    });
}

bool NotificationsTabView::isTransitioning() const {
    return stage_->isSliding();
}

// Runs from the constructor and on each request from the model; without a pending id it does
// nothing.
void NotificationsTabView::openPendingMessage() {
    const auto id = viewModel_.takePendingOpenMessageId();
    if (!id) {
        return;
    }
    std::optional<std::string> found;
    for (const auto& message : viewModel_.messages()) {
        // The pending id is compared in text form, while the model's calls take the message's own
        // id, so that one is kept.
        if (MessageDisplay::idText(message) == *id) {
            found = message.id;
            break;
        }
    }
    // An id that names no message is ignored, without a word.
    if (!found) {
        return;
    }
    viewModel_.markRead(*found);
    // Searched again after markRead(), so that the page opens with the updated message.
    for (const auto& current : viewModel_.messages()) {
        if (current.id == *found) {
            openMessage(current);
            return;
        }
    }
}
