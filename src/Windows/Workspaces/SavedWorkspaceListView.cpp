#include "Windows/Workspaces/SavedWorkspaceListView.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/StyledLabel.h"
#include "Components/SymbolView.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Windows/Workspaces/WorkspaceCardView.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

SavedWorkspaceListView::SavedWorkspaceListView(qvncore::Screenshot currentScreenshot,
                                               QWidget* parent)
    : QWidget(parent)
    , currentScreenshot_(std::move(currentScreenshot)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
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
    emptyState_->hide();
}

QString SavedWorkspaceListView::cardIdentity(const std::string& id, const QUuid& refreshTrigger) {
    return fromCoreText(id) + QLatin1Char('-') +
           refreshTrigger.toString(QUuid::WithoutBraces).toUpper();
}

void SavedWorkspaceListView::setWorkspaces(std::vector<WorkspaceData> workspaces) {
    const auto& model = WorkspacesTabViewModel::shared();
    workspaces_ = std::move(workspaces);
    identities_.clear();
    identities_.reserve(workspaces_.size());
    for (const WorkspaceData& w : workspaces_) {
        identities_.push_back(cardIdentity(w.id, model.workspaceListRefreshTrigger()));
    }

    // Cards whose identity is gone go with their state; a card whose workspace record changed
    // under the same identity is made anew too, so it shows what the list holds.
    std::map<QString, const WorkspaceData*> wanted;
    for (size_t i = 0; i < workspaces_.size(); ++i) {
        wanted.emplace(identities_[i], &workspaces_[i]);
    }
    for (auto it = cards_.begin(); it != cards_.end();) {
        const auto found = wanted.find(it->first);
        if (found == wanted.end() || !(it->second->workspace() == *found->second)) {
            it->second->hide();
            it->second->deleteLater();
            it = cards_.erase(it);
        } else {
            ++it;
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
    updateGeometry();
    layoutCards();
    materializeVisible();
}

void SavedWorkspaceListView::refreshDescriptions() {
    for (auto& [identity, card] : cards_) {
        card->refreshDescription();
    }
}

bool SavedWorkspaceListView::isShowingEmptyState() const {
    return workspaces_.empty();
}

QString SavedWorkspaceListView::emptyStateTitle() const {
    return isShowingEmptyState() ? emptyTitle_->text() : QString();
}

QString SavedWorkspaceListView::emptyStateSubtitle() const {
    return isShowingEmptyState() ? emptySubtitle_->text() : QString();
}

QString SavedWorkspaceListView::emptyStateSymbol() const {
    return isShowingEmptyState() ? emptySymbol_->symbolName() : QString();
}

WorkspaceCardView* SavedWorkspaceListView::cardAt(size_t index) const {
    if (index >= identities_.size()) {
        return nullptr;
    }
    const auto it = cards_.find(identities_[index]);
    return it == cards_.end() ? nullptr : it->second;
}

int SavedWorkspaceListView::cardWidth(int width) const {
    return std::max((width - (kColumns - 1) * kSpacing) / kColumns, 10);
}

QRect SavedWorkspaceListView::cardRect(size_t index, int width) const {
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
    const int rows = static_cast<int>((workspaces_.size() + kColumns - 1) / kColumns);
    const int h = WorkspaceCardView::heightForCardWidth(cardWidth(width));
    return rows * h + (rows - 1) * kSpacing;
}

QSize SavedWorkspaceListView::sizeHint() const {
    return {600, heightForWidth(600)};
}

void SavedWorkspaceListView::layoutCards() {
    emptyState_->setGeometry(0, 0, width(), emptyState_->sizeHint().height());
    for (size_t i = 0; i < identities_.size(); ++i) {
        if (WorkspaceCardView* card = cardAt(i)) {
            card->setGeometry(cardRect(i, width()));
        }
    }
}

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
    const int rowHeight = WorkspaceCardView::heightForCardWidth(cardWidth(w)) + kSpacing;
    const size_t firstRow = static_cast<size_t>(std::max(area.top() / rowHeight, 0));
    const size_t lastRow = static_cast<size_t>(std::max(area.bottom() / rowHeight, 0));
    const size_t first = firstRow * kColumns;
    const size_t end = std::min(workspaces_.size(), (lastRow + 1) * kColumns);
    for (size_t i = first; i < end; ++i) {
        if (cards_.count(identities_[i]) > 0) {
            continue;
        }
        auto* card = new WorkspaceCardView(workspaces_[i], currentScreenshot_, this);
        card->setGeometry(cardRect(i, w));
        card->show();
        cards_.emplace(identities_[i], card);
    }
}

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
    layoutCards();
    materializeVisible();
}

void SavedWorkspaceListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchScrolling();
    materializeVisible();
}
