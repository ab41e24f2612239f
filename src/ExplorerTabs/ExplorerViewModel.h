#pragma once

// The Explorer's navigation model: which sidebar entry is selected, how the entries are grouped
// into sections, and what the two entries that are actions do. `selectedTab` is the one place
// where the Explorer's tab is chosen: the sidebar, the Explorer window's toggle and a click on a
// system notification all set it.
//
// Every assignment, also of the tab already selected, plays the click and posts
// "explorerTabChanged" ("tab", "previousTab": SidebarItem values) on the default centre before
// it returns; only a different tab tells the views (selectedTabChanged), so the screen of a
// re-selected tab is not rebuilt. Main thread only.

#include "ExplorerTabs/SidebarItem.h"

#include <QObject>
#include <QString>

#include <utility>
#include <vector>

class ExplorerViewModel : public QObject {
    Q_OBJECT

public:
    using Section = std::pair<QString, std::vector<SidebarItem>>;

    static ExplorerViewModel& shared();

    const SidebarItem& selectedTab() const { return selectedTab_; }
    void setSelectedTab(const SidebarItem& tab);

    // "General", "Customization", "Settings", "Need Help?", each only with items; categories
    // other than the four the sidebar knows are left out.
    std::vector<Section> regularSidebarItems() const;

    // Support and quick start open their web pages; any other item does nothing.
    void performAction(const SidebarItem& item);

signals:
    void selectedTabChanged();

private:
    SidebarItem selectedTab_ = SidebarItem::workspaces();
};
