#pragma once

// The search field of the saved-workspace list: a magnifying glass, the field (bound to the list
// model's search text, which the model copies into its search query 0.3 s after the last
// change), badges that say how the current hits matched (by name, by tag, loosely), and a clear
// button while there is text.

#include "Components/DecorationCache.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"

#include <QWidget>

#include <vector>

class QLineEdit;
class SymbolButton;
class SymbolView;

class WorkspacesSearchView : public QWidget {
    Q_OBJECT
public:
    using MatchType = WorkspacesTabViewModel::MatchType;

    explicit WorkspacesSearchView(QWidget* parent = nullptr);

    // The match kinds of all hits together, each once, always in the order name, tag, fuzzy.
    static std::vector<MatchType>
    uniqueMatchTypes(const std::vector<WorkspacesTabViewModel::MatchResult>& results);
    std::vector<MatchType> getUniqueMatchTypes() const;

    // Follows the search text and the latest search results.
    void refresh();

    QLineEdit* field() const { return field_; }
    SymbolButton* clearButton() const { return clearButton_; }
    // The badges shown now, in order.
    std::vector<MatchType> shownBadges() const;

    // The box around the field (and its focus ring while the field has the focus), drawn
    // directly: what its cached picture shows.
    void paintDecoration(QPainter& painter) const;
    const DecorationCache& decorationCache() const { return decoration_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* field_ = nullptr;
    std::vector<std::pair<MatchType, SymbolView*>> badges_;
    SymbolButton* clearButton_ = nullptr;
    DecorationCache decoration_;
};
