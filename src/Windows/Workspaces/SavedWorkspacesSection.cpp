/*
 * Builds the panel's widgets once, then keeps them in step with the shared list model, where the
 * sort, search and tag state lives. A choice in the sort controls goes to the model, whose signals
 * come back through scheduleRefresh(): it updates the search field and sort controls immediately
 * and queues one refresh() on the main queue. refresh() takes one copy of the filtered list, from
 * which it sets the count and fills the card grid. Both paths use the child widgets unchecked, so
 * the constructor makes them all before it connects the signals and runs the first refresh.
 */
#include "Windows/Workspaces/SavedWorkspacesSection.h"

#include "Windows/Workspaces/FoldingRow.h"

#include "Components/ConditionalTooltip.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/SeparatorLine.h"
#include "Components/StyledLabel.h"
#include "Components/SymbolView.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Windows/Workspaces/FoldingRow.h"
#include "Windows/Workspaces/SavedWorkspaceListView.h"
#include "Windows/Workspaces/TagLeaderboardView.h"
#include "Windows/Workspaces/WorkspacePainting.h"
#include "Windows/Workspaces/WorkspacesSearchView.h"
#include "platform/Dispatch.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

SavedWorkspacesSection::SavedWorkspacesSection(qvncore::Screenshot currentScreenshot,
                                               QWidget* parent)
    : QWidget(parent) {
    auto& model = WorkspacesTabViewModel::shared();
    auto* column = new QVBoxLayout(this);
    // The outer column adds no margins or gaps: header, divider and body each bring their own 16
    // at the left and right, which keeps their contents on the same edges.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    conditionalHelp(header, QStringLiteral("Your saved workspaces: search them, filter them by "
                                           "tag and sort them. Click a workspace to open it."));
    // The sort controls go below the title where a narrow window cannot hold them beside it.
    auto* headerRow = new FoldingRow(12, header);
    headerRow->setContentsMargins(16, 16, 16, 12);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto* folder = new SymbolView(QStringLiteral("folder.fill"), 16, header);
    folder->setBrush(QBrush(DesignSystem::Colors::accent().resolve(palette())));
    titleRow->addWidget(folder, 0, Qt::AlignVCenter);
    titleRow->addWidget(new StyledLabel(QStringLiteral("Saved Workspaces"),
                                        DesignSystem::Typography::title2(),
                                        DesignSystem::Colors::primary(), header),
                        0, Qt::AlignVCenter);
    // Starts without text; refresh() fills it in at the end of the constructor.
    count_ = new StyledLabel(QString(), DesignSystem::Typography::body(),
                             DesignSystem::Colors::secondary(), header);
    titleRow->addWidget(count_, 0, Qt::AlignVCenter);
    headerRow->addSubLayout(titleRow);

    auto* controls = new QHBoxLayout();
    controls->setSpacing(4);
    sortMenu_ = new QComboBox(header);
    sortMenu_->setFixedWidth(140);
    for (SortOption option : kAllSortOptions) {
        // The enum value travels as the item's data, so both directions of the mapping (itemData
        // below, findData in refreshSortControls) work whatever the order of the items.
        sortMenu_->addItem(rawValue(option), static_cast<int>(option));
    }
    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex. When
    // refreshSortControls moves the menu to follow the model, nothing is written back to the
    // model.
    connect(sortMenu_, &QComboBox::activated, this, [this](int index) {
        const auto option = static_cast<SortOption>(sortMenu_->itemData(index).toInt());
        WorkspacesTabViewModel::shared().setSelectedSort(option);
    });
    controls->addWidget(sortMenu_, 0, Qt::AlignVCenter);
    directionButton_ = new QPushButton(header);
    // The keyboard reaches it with Tab and presses it with Space or Return; a click leaves the
    // focus where it was.
    directionButton_->setFocusPolicy(Qt::TabFocus);
    // A push button has this on by default only inside a dialog; elsewhere Return would not press
    // it.
    directionButton_->setAutoDefault(true);
    connect(directionButton_, &QPushButton::clicked, this,
            [] { WorkspacesTabViewModel::shared().toggleSortDirection(); });
    controls->addWidget(directionButton_, 0, Qt::AlignVCenter);
    headerRow->addSubLayout(controls);
    column->addWidget(header);

    auto* dividerBox = new QWidget(this);
    auto* dividerRow = new QHBoxLayout(dividerBox);
    dividerRow->setContentsMargins(16, 0, 16, 0);
    dividerRow->addWidget(separatorLine(dividerBox));
    column->addWidget(dividerBox);

    // Body.
    auto* body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 16, 16, 16);
    bodyColumn->setSpacing(16);
    search_ = new WorkspacesSearchView(body);
    bodyColumn->addWidget(search_);
    tags_ = new TagLeaderboardView(body);
    bodyColumn->addWidget(tags_);
    // The last use of the by-value parameter: the screenshot is handed on to the grid, and
    // currentScreenshot must not be read after this.
    list_ = new SavedWorkspaceListView(std::move(currentScreenshot), body);
    bodyColumn->addWidget(list_);
    column->addWidget(body);

    // The braced list needs one common type, so a signal with a different signature cannot join it
    // and needs a connect of its own.
    for (auto signal :
         {&WorkspacesTabViewModel::workspacesChanged,
          &WorkspacesTabViewModel::tagLeaderboardChanged,
          &WorkspacesTabViewModel::selectedSortChanged,
          &WorkspacesTabViewModel::sortAscendingChanged,
          &WorkspacesTabViewModel::debouncedSearchQueryChanged,
          &WorkspacesTabViewModel::selectedTagsChanged, &WorkspacesTabViewModel::searchTextChanged,
          &WorkspacesTabViewModel::workspaceListRefreshTriggerChanged}) {
        connect(&model, signal, this, &SavedWorkspacesSection::scheduleRefresh);
    }
    // The signals report only later changes, so the model's present state is read here, directly
    // rather than through the queue.
    refresh();
}

void SavedWorkspacesSection::scheduleRefresh() {
    // The controls follow at once; the list once per turn, after a burst of changes.
    search_->refresh();
    // Runs for each signal, before the pending check: three signals in one turn update the
    // controls three times but queue a single refresh().
    refreshSortControls();
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    // The panel may be destroyed before the queued block runs; the QPointer is then null and the
    // block does nothing, where a captured this would dangle.
    const QPointer<SavedWorkspacesSection> self(this);
    platform::dispatch::MainQueue::async([self] {
        if (self) {
            self->refresh();
        }
    });
}

void SavedWorkspacesSection::refreshSortControls() {
    const auto& model = WorkspacesTabViewModel::shared();
    // findData gives -1 for a value the menu does not hold, and setting that index leaves the menu
    // with no selection.
    const int index = sortMenu_->findData(static_cast<int>(model.selectedSort()));
    if (sortMenu_->currentIndex() != index) {
        sortMenu_->setCurrentIndex(index);
    }
    conditionalHelp(sortMenu_, QStringLiteral("Sort by ") + rawValue(model.selectedSort()));
    const bool ascending = model.sortAscending();
    directionButton_->setIcon(QIcon(QPixmap::fromImage(SymbolImage::image(
        directionSymbol(), 11, DesignSystem::Colors::primary().resolve(palette()),
        devicePixelRatioF()))));
    const QString direction = QStringLiteral("Sort ") + (ascending ? QStringLiteral("ascending")
                                                                   : QStringLiteral("descending"));
    conditionalHelp(directionButton_, direction);
    // The button shows only a symbol: its help names it for a screen reader.
    directionButton_->setAccessibleName(direction);
}

// Answers from the model rather than from the button's icon, so it is current even before the
// button is redrawn.
QString SavedWorkspacesSection::directionSymbol() const {
    return WorkspacesTabViewModel::shared().sortAscending() ? QStringLiteral("arrow.up")
                                                            : QStringLiteral("arrow.down");
}

void SavedWorkspacesSection::refresh() {
    // Cleared before any work, so that a model change signalled while this runs queues another
    // refresh instead of being dropped.
    refreshPending_ = false;
    auto& model = WorkspacesTabViewModel::shared();
    // Read once: it also brings the search results up to date for the badges.
    std::vector<WorkspaceData> shown = model.filteredWorkspaces();
    count_->setText(shown.empty()
                        ? QString()
                        : QLatin1Char('(') + QString::number(shown.size()) + QLatin1Char(')'));
    // A hidden label also gives up its spacing in the title row, which an empty but visible one
    // would keep.
    count_->setVisible(!shown.empty());
    search_->refresh();
    refreshSortControls();
    tags_->refresh();
    // Hiding the filter is also what makes tagFilter() return null.
    tags_->setVisible(!model.tagLeaderboard().empty());
    // Gives the list away, so whatever needs its size, such as the count above, has to come first.
    list_->setWorkspaces(std::move(shown));
    // Comes after setWorkspaces so that it works on the new list's cards. Cards can survive a
    // refresh, and their descriptions depend on the sort order.
    list_->refreshDescriptions();
}

// isVisibleTo(this) asks whether the label would show if the panel did, so the answer holds even
// while the panel itself is not on screen; isVisible() would be false then.
QString SavedWorkspacesSection::countText() const {
    return count_->isVisibleTo(this) ? count_->text() : QString();
}

// Callers must check for null: the widget exists throughout, but is handed out only while it is
// not hidden.
TagLeaderboardView* SavedWorkspacesSection::tagFilter() const {
    return tags_->isVisibleTo(this) ? tags_ : nullptr;
}

// The translucent black has an alpha of 15: 0.06 * 255 is 15.3, and the cast drops the fraction.
void SavedWorkspacesSection::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The panel is as tall as its list; only the part being painted is drawn.
    WorkspacePainting::roundedRectRows(
        painter, QRectF(rect()), event->rect(), 12,
        SystemColor(SystemColor::Role::controlBackground).resolve(palette()),
        QColor(0, 0, 0, static_cast<int>(0.06 * 255)), 1);
}
