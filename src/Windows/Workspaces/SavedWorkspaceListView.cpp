/*
 * Shows workspaces as a grid of cards, making a card widget only when its row comes near the
 * visible part. setWorkspaces() matches the new list against the cards at hand by identity and
 * keeps, parks or deletes them; layoutCards() then places what is left, and materializeVisible()
 * makes what is missing. Showing, resizing and scrolling lead to materializeVisible() too.
 * workspaces_ and identities_ run in parallel by index, and cards_ may lack an entry for any of
 * them, so a null from cardAt() is normal.
 */
#include "Windows/Workspaces/SavedWorkspaceListView.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/StyledLabel.h"
#include "Components/SymbolView.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Windows/Workspaces/WorkspaceCardView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

SavedWorkspaceListView::SavedWorkspaceListView(qvncore::Screenshot currentScreenshot,
                                               QWidget* parent)
    : QWidget(parent)
    , currentScreenshot_(std::move(currentScreenshot)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth(), and the grid's height
    // would not follow its width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    emptyState_ = new QWidget(this);
    auto* column = new QVBoxLayout(emptyState_);
    column->setContentsMargins(0, 64, 0, 64);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignHCenter);
    emptySymbol_ = new SymbolView(QStringLiteral("folder"), 48, emptyState_);
    emptySymbol_->setBrush(
        QBrush(DesignSystem::Colors::secondary().withAlphaComponent(0.5).resolve(palette())));
    column->addWidget(emptySymbol_, 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    emptyTitle_ = new StyledLabel(QString(), DesignSystem::Typography::title2(),
                                  DesignSystem::Colors::primary(), emptyState_);
    emptySubtitle_ = new StyledLabel(QString(), DesignSystem::Typography::body(),
                                     DesignSystem::Colors::secondary(), emptyState_);
    texts->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    texts->addWidget(emptySubtitle_, 0, Qt::AlignHCenter);
    column->addLayout(texts);
    // Belongs to no layout of this widget: layoutCards() gives it its place, and setWorkspaces()
    // shows it when the list is empty.
    emptyState_->hide();
}

// The id "abc" becomes "abc-" and the trigger's UUID in upper case, so a new trigger changes the
// identity of every card at once.
QString SavedWorkspaceListView::cardIdentity(const std::string& id, const QUuid& refreshTrigger) {
    return fromCoreText(id) + QLatin1Char('-') +
           refreshTrigger.toString(QUuid::WithoutBraces).toUpper();
}

void SavedWorkspaceListView::setWorkspaces(std::vector<WorkspaceData> workspaces) {
    const auto& model = WorkspacesTabViewModel::shared();
    const QUuid trigger = model.workspaceListRefreshTrigger();
    workspaces_ = std::move(workspaces);
    identities_.clear();
    identities_.reserve(workspaces_.size());
    // Built once for the whole list; it must give the same form as cardIdentity().
    const QString suffix = QLatin1Char('-') + trigger.toString(QUuid::WithoutBraces).toUpper();
    for (const WorkspaceData& w : workspaces_) {
        identities_.push_back(fromCoreText(w.id) + suffix);
    }

    // A new refresh trigger: no card made before can come back.
    const bool renewed = trigger != parkedTrigger_;
    if (renewed) {
        for (auto& [identity, parked] : parked_) {
            // deleteLater() keeps the card alive until control is back in the event loop, so a
            // handler of the card that is still running does not lose its object.
            parked.card->deleteLater();
        }
        parked_.clear();
        parkedTrigger_ = trigger;
    }

    // Cards whose identity is gone go with their state, or wait hidden while they have none; a
    // card whose workspace record changed under the same identity is made anew, so it shows
    // what the list holds.
    std::map<QString, const WorkspaceData*> wanted;
    for (size_t i = 0; i < workspaces_.size(); ++i) {
        // Points into workspaces_, which must not change while this map is in use. Of two equal
        // identities the first one counts.
        wanted.emplace(identities_[i], &workspaces_[i]);
    }
    for (auto it = cards_.begin(); it != cards_.end();) {
        const auto found = wanted.find(it->first);
        if (found != wanted.end() && it->second->workspace() == *found->second) {
            // Kept as it is, with its state. After a new trigger no old identity is found, so
            // every old card ends in the last branch.
            ++it;
        } else if (found == wanted.end() && !renewed && it->second->isAtRest()) {
            // park() erases this entry from cards_, so the next iterator has to be taken
            // beforehand.
            const auto next = std::next(it);
            park(it);
            it = next;
        } else {
            // Hidden at once, because deleteLater() alone would leave it on screen until the event
            // loop runs.
            it->second->hide();
            it->second->deleteLater();
            it = cards_.erase(it);
        }
    }
    // Parked cards whose workspace is shown again return (made anew when its record changed).
    for (size_t i = 0; i < workspaces_.size() && !parked_.empty(); ++i) {
        const auto it = parked_.find(identities_[i]);
        if (it == parked_.end()) {
            continue;
        }
        WorkspaceCardView* card = it->second.card;
        // Taken out of parked_ before it enters cards_, so that a card has one owner;
        // layoutCards() below shows it again.
        parked_.erase(it);
        if (card->workspace() == workspaces_[i]) {
            cards_.emplace(identities_[i], card);
        } else {
            card->deleteLater();
        }
    }

    const bool empty = workspaces_.empty();
    if (empty) {
        const bool searching = !model.debouncedSearchQuery().isEmpty();
        emptySymbol_->setSymbolName(searching ? QStringLiteral("magnifyingglass")
                                              : QStringLiteral("folder"));
        emptyTitle_->setText(searching ? QStringLiteral("No Workspaces Found")
                                       : QStringLiteral("No Saved Workspaces"));
        emptySubtitle_->setText(searching ? QStringLiteral("Try a different search term")
                                          : QStringLiteral("Create and save your first workspace"));
    }
    emptyState_->setVisible(empty);
    // The height depends on the number of rows, so the parent layout has to ask again.
    updateGeometry();
    // Cards already there are placed first; materializeVisible() then makes the missing ones, and
    // makeCard() places those itself.
    layoutCards();
    materializeVisible();
}

// Moves a card from cards_ to parked_, hidden and without hover, so that it comes back looking
// untouched. The iterator is invalid afterwards.
void SavedWorkspaceListView::park(std::map<QString, WorkspaceCardView*>::iterator card) {
    WorkspaceCardView* view = card->second;
    view->resetHover();
    view->hide();
    // The number rises with each parking, so the smallest one below marks the card that has waited
    // longest.
    parked_.emplace(card->first, Parked{view, ++parkings_});
    cards_.erase(card);
    // Keep the hidden ones few: a long session of searches should not hold every card made.
    if (parked_.size() > kMaxParkedCards) {
        const auto oldest =
            std::min_element(parked_.begin(), parked_.end(), [](const auto& a, const auto& b) {
                return a.second.order < b.second.order;
            });
        oldest->second.card->deleteLater();
        parked_.erase(oldest);
    }
}

void SavedWorkspaceListView::refreshDescriptions() {
    for (auto& [identity, card] : cards_) {
        card->refreshDescription();
    }
}

bool SavedWorkspaceListView::isShowingEmptyState() const {
    return workspaces_.empty();
}

// The label keeps its last text while cards are shown, hence the test; the other two getters do
// the same.
QString SavedWorkspaceListView::emptyStateTitle() const {
    return isShowingEmptyState() ? emptyTitle_->text() : QString();
}

QString SavedWorkspaceListView::emptyStateSubtitle() const {
    return isShowingEmptyState() ? emptySubtitle_->text() : QString();
}

QString SavedWorkspaceListView::emptyStateSymbol() const {
    return isShowingEmptyState() ? emptySymbol_->symbolName() : QString();
}

// Null means either an index past the end or a card not made yet.
WorkspaceCardView* SavedWorkspaceListView::cardAt(size_t index) const {
    if (index >= identities_.size()) {
        return nullptr;
    }
    const auto it = cards_.find(identities_[index]);
    return it == cards_.end() ? nullptr : it->second;
}

int SavedWorkspaceListView::cardWidth(int width) const {
    // With 3 columns and spacing 16, for example, a width of 634 gives (634 - 32) / 3 = 200. The
    // lower bound of 10 keeps the width positive before the widget has a real size.
    return std::max((width - (kColumns - 1) * kSpacing) / kColumns, 10);
}

QRect SavedWorkspaceListView::cardRect(size_t index, int width) const {
    // In the same example the cards use 632 of 634, so the grid starts at x = 1; index 4 is row 1,
    // column 1, at x = 1 + 216 = 217. This needs no widget, so it also holds for cards not made
    // yet.
    const int w = cardWidth(width);
    const int h = WorkspaceCardView::heightForCardWidth(w);
    const int row = static_cast<int>(index / kColumns);
    const int column = static_cast<int>(index % kColumns);
    // The columns are centred in the width.
    const int used = kColumns * w + (kColumns - 1) * kSpacing;
    const int left = std::max((width - used) / 2, 0);
    return {left + column * (w + kSpacing), row * (h + kSpacing), w, h};
}

int SavedWorkspaceListView::heightForWidth(int width) const {
    if (workspaces_.empty()) {
        return emptyState_->sizeHint().height();
    }
    // Rounds up: 7 workspaces in 3 columns give (7 + 2) / 3 = 3 rows. Spacing is counted between
    // rows, not after the last.
    const int rows = static_cast<int>((workspaces_.size() + kColumns - 1) / kColumns);
    const int h = WorkspaceCardView::heightForCardWidth(cardWidth(width));
    return rows * h + (rows - 1) * kSpacing;
}

QSize SavedWorkspaceListView::sizeHint() const {
    // 600 is an assumed width for callers that ask without one; heightForWidth() gives the height
    // at the real width.
    return {600, heightForWidth(600)};
}

void SavedWorkspaceListView::layoutCards() {
    emptyState_->setGeometry(0, 0, width(), emptyState_->sizeHint().height());
    const size_t stop = keyboardIndex();
    for (size_t i = 0; i < identities_.size(); ++i) {
        if (WorkspaceCardView* card = cardAt(i)) {
            placeCard(card, cardRect(i, width()));
            applyTabStop(card, stop);
        }
    }
}

// The stop is remembered by workspace id, not by index, so it follows its workspace when the list
// is reordered or filtered. If the id is not in the list, the first card takes over.
size_t SavedWorkspaceListView::keyboardIndex() const {
    for (size_t i = 0; i < workspaces_.size(); ++i) {
        if (workspaces_[i].id == keyboardWorkspace_) {
            return i;
        }
    }
    return 0;
}

void SavedWorkspaceListView::applyTabStop(WorkspaceCardView* card, size_t stop) const {
    // For an empty list keyboardIndex() still returns 0, so the range test must come before the
    // access. With one card open to Tab, the key passes the grid in a single step and the arrows
    // move within it.
    const bool isStop = stop < workspaces_.size() && card->workspace().id == workspaces_[stop].id;
    card->setFocusPolicy(isStop ? Qt::TabFocus : Qt::NoFocus);
}

void SavedWorkspaceListView::moveFocus(WorkspaceCardView* from, int key) {
    // The list's size stands for "not found", so a card no longer in the grid moves nothing.
    size_t index = workspaces_.size();
    for (size_t i = 0; i < identities_.size(); ++i) {
        if (cardAt(i) == from) {
            index = i;
            break;
        }
    }
    if (index >= workspaces_.size()) {
        return;
    }
    const auto count = static_cast<std::ptrdiff_t>(workspaces_.size());
    const auto at = static_cast<std::ptrdiff_t>(index);
    std::ptrdiff_t target = at;
    switch (key) {
    case Qt::Key_Left:
        // Left and Right run on across row ends: in 3 columns, Left from index 3 goes to 2.
        target = at - 1;
        break;
    case Qt::Key_Right:
        target = at + 1;
        break;
    case Qt::Key_Up:
        target = at - kColumns;
        break;
    case Qt::Key_Down:
        // Below the last full row the shorter last row takes the focus at its end.
        target = at / kColumns < (count - 1) / kColumns ? std::min(at + kColumns, count - 1) : at;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = count - 1;
        break;
    default:
        return;
    }
    // Up from the first row gives a negative target, which ends here instead of wrapping round.
    if (target < 0 || target >= count || target == at) {
        return;
    }
    const auto next = static_cast<size_t>(target);
    WorkspaceCardView* card = cardAt(next);
    if (!card) {
        // Home, End or an arrow can lead to a card outside the part made so far, and focus needs a
        // real widget.
        card = makeCard(next);
    }
    keyboardWorkspace_ = workspaces_[next].id;
    // Every card is set anew, so the former stop loses Tab in the same pass in which the new one
    // gains it.
    for (const auto& [identity, made] : cards_) {
        applyTabStop(made, next);
    }
    if (scrollArea_) {
        scrollArea_->ensureWidgetVisible(card, 0, kSpacing);
    }
    card->setFocus(Qt::OtherFocusReason);
}

void SavedWorkspaceListView::placeCard(WorkspaceCardView* card, const QRect& geometry) {
    // The visibility test matters for a returning parked card, which may have the right geometry
    // but is still hidden.
    if (card->geometry() == geometry && card->isVisibleTo(this)) {
        return;
    }
    if (card->castsShadow()) {
        // This widget paints the shadow outside the card's bounds, so both the old and the new
        // area need repainting; the old one is known only until setGeometry().
        update(WorkspaceCardView::shadow().area(card->geometry()));
        update(WorkspaceCardView::shadow().area(geometry));
    }
    card->setGeometry(geometry);
    card->show();
}

// The index must be in range and its identity not yet in cards_: emplace() would refuse a second
// card, which would then stay on screen untracked.
WorkspaceCardView* SavedWorkspaceListView::makeCard(size_t index) {
    auto* card = new WorkspaceCardView(workspaces_[index], currentScreenshot_, this);
    // The shadow belongs to the list's own painting, so a change in the card's look has to repaint
    // this widget as well. The card is the sender, so the captured pointer is valid whenever this
    // runs.
    connect(card, &WorkspaceCardView::frameLookChanged, this,
            [this, card] { update(WorkspaceCardView::shadow().area(card->geometry())); });
    connect(card, &WorkspaceCardView::moveRequested, this,
            [this](WorkspaceCardView* from, int key) { moveFocus(from, key); });
    placeCard(card, cardRect(index, width()));
    applyTabStop(card, keyboardIndex());
    cards_.emplace(identities_[index], card);
    return card;
}

void SavedWorkspaceListView::paintEvent(QPaintEvent* event) {
    // The shadows of hovered cards, beneath the cards.
    QPainter painter(this);
    const SoftShadow shadow = WorkspaceCardView::shadow();
    for (const auto& [identity, card] : cards_) {
        if (card->castsShadow() && card->isVisibleTo(this) &&
            shadow.area(card->geometry()).intersects(event->rect())) {
            // The shadow fades with both values: a card at opacity 0.5 and hover 0.8 gets 0.4.
            painter.setOpacity(card->cardOpacity() * card->hoverAmount());
            shadow.paint(painter, card->geometry());
        }
    }
}

// Given in this widget's coordinates. Scrolled down by 500 in a viewport 400 high, with the list
// at the top of the content, it starts at 100 and is 1200 high. Without a scroll area the whole
// widget counts, so every card gets made.
QRect SavedWorkspaceListView::visibleArea() const {
    if (scrollArea_) {
        QWidget* viewport = scrollArea_->viewport();
        const QPoint topLeft = mapFrom(viewport, QPoint(0, 0));
        // One screenful ahead and behind, so scrolling finds the next cards made.
        const int h = viewport->height();
        return QRect(topLeft.x(), topLeft.y() - h, viewport->width(), 3 * h);
    }
    return rect();
}

void SavedWorkspaceListView::materializeVisible() {
    // Nothing is made before the grid is on screen with its width.
    if (workspaces_.empty() || width() <= 0 || !isVisible()) {
        return;
    }
    watchScrolling();
    const QRect area = visibleArea().intersected(rect());
    if (area.isEmpty()) {
        return;
    }
    const int w = width();
    // The spacing belongs to the row above it: with rows of 166, an area from 100 to 1299 covers
    // rows 0 to 7, which in 3 columns is indexes 0 to 23, cut to the list's size.
    const int rowHeight = WorkspaceCardView::heightForCardWidth(cardWidth(w)) + kSpacing;
    const size_t firstRow = static_cast<size_t>(std::max(area.top() / rowHeight, 0));
    const size_t lastRow = static_cast<size_t>(std::max(area.bottom() / rowHeight, 0));
    const size_t first = firstRow * kColumns;
    const size_t end = std::min(workspaces_.size(), (lastRow + 1) * kColumns);
    for (size_t i = first; i < end; ++i) {
        if (cards_.count(identities_[i]) == 0) {
            makeCard(i);
        }
    }
    // Comes after the making, so the new cards are in place when distances are measured.
    dropDistantCards(area);
}

// Limits how many cards outside the near area stay alive. A card that is hovered, has the focus or
// is not at rest is neither counted nor dropped, since making it anew would lose that state.
void SavedWorkspaceListView::dropDistantCards(const QRect& near) {
    if (cards_.size() <= kMaxDistantCards) {
        return;
    }
    // Distance in rows' pixels from the rows near the visible part, of the cards that could go.
    std::vector<std::pair<int, std::map<QString, WorkspaceCardView*>::iterator>> distant;
    for (auto it = cards_.begin(); it != cards_.end(); ++it) {
        const QRect geometry = it->second->geometry();
        if (geometry.bottom() >= near.top() && geometry.top() <= near.bottom()) {
            continue;
        }
        if (!it->second->isAtRest() || it->second->isHovering() || it->second->hasFocus()) {
            continue;
        }
        // With a near area from 100 to 1299, a card whose top is at 1400 is 101 away and one whose
        // bottom is at 40 is 60 away.
        const int distance = geometry.top() > near.bottom() ? geometry.top() - near.bottom()
                                                            : near.top() - geometry.bottom();
        distant.emplace_back(distance, it);
    }
    if (distant.size() <= kMaxDistantCards) {
        return;
    }
    const auto keep = distant.begin() + static_cast<std::ptrdiff_t>(kMaxDistantCards);
    // Splits without a full sort: for distances 10, 90, 40, 70, 20 and a limit of 3, those of 10,
    // 20 and 40 come before keep, and 70 and 90 go.
    std::nth_element(distant.begin(), keep, distant.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = keep; it != distant.end(); ++it) {
        WorkspaceCardView* card = it->second->second;
        card->hide();
        card->deleteLater();
        // Erasing from a std::map invalidates just the erased iterator, so the others stored in
        // distant still hold.
        cards_.erase(it->second);
    }
}

// Connects once, to the nearest scroll area above. It may be called repeatedly, because the list
// can be built before it is put into one; until then each call searches again.
void SavedWorkspaceListView::watchScrolling() {
    if (scrollArea_) {
        return;
    }
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            scrollArea_ = area;
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                    [this] { materializeVisible(); });
            return;
        }
    }
}

void SavedWorkspaceListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Existing cards move to the new column width first; then the rows that have come into view
    // are filled.
    layoutCards();
    materializeVisible();
}

void SavedWorkspaceListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchScrolling();
    // Calls made while the list was hidden returned early, so cards due since then are made here.
    materializeVisible();
}
