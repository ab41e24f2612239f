#pragma once

// The Explorer window's content: the toolbar above a two-column split, the sidebar on the left
// and the selected tab's screen on the right. The screen is built afresh whenever another tab
// is selected (a re-selected tab keeps its screen), and the window title follows the selected
// tab, with the unread count on the notifications tab.
//
// Start reading at ExplorerWindow.h; the screens themselves come from ExplorerDetailScreens.

#include "ExplorerTabs/SidebarItem.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ExplorerToolbar;
class QVBoxLayout;
class SidebarView;

class ExplorerView : public QWidget {
    Q_OBJECT

public:
    // Builds the screen of a tab into `parent`.
    using DetailFactory = std::function<QWidget*(const SidebarItem& item, QWidget* parent)>;

    explicit ExplorerView(QWidget* parent = nullptr);

    // The window title on `tab`: its title, with the unread count on the notifications tab.
    static QString navigationTitle(const SidebarItem& tab, int unreadCount);

    SidebarView* sidebar() const { return sidebar_; }
    ExplorerToolbar* toolbar() const { return toolbar_; }
    // The selected tab's screen.
    QWidget* detailScreen() const { return detail_; }

    // Where the screens come from (ExplorerDetailScreens by default); the current screen is
    // built again from it.
    void setDetailFactory(DetailFactory factory);

    // The padding around the detail screen.
    static constexpr int kDetailPadding = 20;

private:
    void rebuildDetail();
    void updateTitle();

    ExplorerToolbar* toolbar_ = nullptr;
    SidebarView* sidebar_ = nullptr;
    QWidget* detailColumn_ = nullptr;
    QVBoxLayout* detailLayout_ = nullptr;
    QPointer<QWidget> detail_;
    DetailFactory factory_;
};
