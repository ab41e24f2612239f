#pragma once

// The lower panel of the Workspaces screen: a header with the title, the number of workspaces
// shown, the sort menu and the sort-direction button; under it the search field, the tag filter
// (while some tag is in use) and the grid of workspace cards.
//
// It owns no list state: the filtering, search, sort and selected tags are the list model's. It
// follows the model's changes, coalesced into one refresh per turn of the main queue.

#include "qvncore/Screenshot.h"

#include <QWidget>

class QComboBox;
class QPushButton;
class SavedWorkspaceListView;
class StyledLabel;
class TagLeaderboardView;
class WorkspacesSearchView;

class SavedWorkspacesSection : public QWidget {
    Q_OBJECT
public:
    explicit SavedWorkspacesSection(qvncore::Screenshot currentScreenshot,
                                    QWidget* parent = nullptr);

    // Reads the filtered list once and brings every part up to date. Model changes call it
    // through scheduleRefresh(); tests may call it directly.
    void refresh();

    // "(12)" while the list shows workspaces; empty otherwise.
    QString countText() const;
    QComboBox* sortMenu() const { return sortMenu_; }
    QPushButton* directionButton() const { return directionButton_; }
    QString directionSymbol() const;
    WorkspacesSearchView* searchView() const { return search_; }
    // None while no tag is in use.
    TagLeaderboardView* tagFilter() const;
    SavedWorkspaceListView* listView() const { return list_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRefresh();
    void refreshSortControls();

    StyledLabel* count_ = nullptr;
    QComboBox* sortMenu_ = nullptr;
    QPushButton* directionButton_ = nullptr;
    WorkspacesSearchView* search_ = nullptr;
    TagLeaderboardView* tags_ = nullptr;
    SavedWorkspaceListView* list_ = nullptr;
    bool refreshPending_ = false;
};
