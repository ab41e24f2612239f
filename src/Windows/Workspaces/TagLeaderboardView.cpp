#include "Windows/Workspaces/TagLeaderboardView.h"

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Windows/Workspaces/FilterTagChip.h"
#include "Windows/Workspaces/FlowLayout.h"

TagLeaderboardView::TagLeaderboardView(QWidget* parent)
    : QWidget(parent) {
    flow_ = new FlowLayout(4, this);
    refresh();
}

void TagLeaderboardView::refresh() {
    const auto& board = WorkspacesTabViewModel::shared().tagLeaderboard();
    bool same = board.size() == chips_.size();
    for (size_t i = 0; same && i < board.size(); ++i) {
        same = chips_[i]->tag() == board[i].tag && chips_[i]->count() == board[i].count;
    }
    if (same) {
        for (FilterTagChip* chip : chips_) {
            chip->refresh();
        }
        return;
    }
    for (FilterTagChip* chip : chips_) {
        flow_->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    chips_.clear();
    for (const TagLeaderboardData& entry : board) {
        auto* chip = new FilterTagChip(entry.tag, entry.count, this);
        flow_->addWidget(chip);
        chips_.push_back(chip);
    }
    flow_->invalidate();
    updateGeometry();
}
