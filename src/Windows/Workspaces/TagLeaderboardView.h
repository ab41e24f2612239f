#pragma once

// The tag filter of the saved-workspace list: one filter chip per tag in use, in the order of
// the list model's tag leaderboard, in wrapping rows 4 points apart.

#include <QWidget>

#include <vector>

class FilterTagChip;
class FlowLayout;

class TagLeaderboardView : public QWidget {
    Q_OBJECT
public:
    explicit TagLeaderboardView(QWidget* parent = nullptr);

    // Follows the leaderboard (chips made anew) and the selected tags (looks).
    void refresh();
    const std::vector<FilterTagChip*>& chips() const { return chips_; }

private:
    FlowLayout* flow_ = nullptr;
    std::vector<FilterTagChip*> chips_;
};
