#pragma once

// The Explorer's sidebar: one section per group of the navigation model, headed by its title,
// with a row per entry. Choosing a tab row selects it in the navigation model (with its click
// and "explorerTabChanged"); the support and quick-start rows are buttons that run their action
// and never become the selection. Each row shows its entry's icon tile (the entry's gradient and
// symbol) and title, with the entry's tooltip; the Notifications row carries a red dot while
// messages are unread, the Browser Adapters row one while an installed browser lacks its
// adapter (checked when the sidebar first comes on screen and each time the Explorer is shown).
// Behind it all, a gradient tinted by the selected entry's accent colour.
//
// From the keyboard the sidebar is one stop of the Tab chain, like a list: the row that holds
// the stop (the selected one, or the one the arrows last reached) takes the focus; the up and
// down arrows, Home and End move the focus between the rows, and Return or Space chooses the
// focused row as a click would. Choosing stays a key of its own rather than following the
// arrows, since every choice of a tab clicks and builds that tab's screen.

#include "Components/DecorationCache.h"
#include "ExplorerTabs/SidebarItem.h"
#include "platform/NotificationCenter.h"

#include <QWidget>

#include <vector>

class QLabel;

class SidebarRow : public QWidget {
    Q_OBJECT

public:
    SidebarRow(SidebarItem item, QWidget* parent = nullptr);

    const SidebarItem& item() const { return item_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool showsDot() const { return dot_; }
    void setShowsDot(bool dot);

    QSize sizeHint() const override;

    static constexpr int kHeight = 28;
    static constexpr int kTileEdge = 20;
    static constexpr double kTileCornerRadius = 6;
    static constexpr int kDotDiameter = 8;

    // The icon tile of `item` into the 20-point square `tile`, with the red dot when asked.
    static void paintIconTile(QPainter& painter, const QRectF& tile, const SidebarItem& item,
                              bool dot);

    // Whether the row is the sidebar's stop in the Tab chain.
    bool isTabStop() const { return focusPolicy() == Qt::TabFocus; }
    void setTabStop(bool stop);

signals:
    void activated(const SidebarItem& item);
    // An arrow, Home or End asks the sidebar to move the focus from this row.
    void moveRequested(SidebarRow* from, int key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    SidebarItem item_;
    bool selected_ = false;
    bool dot_ = false;
};

class SidebarView : public QWidget {
    Q_OBJECT

public:
    explicit SidebarView(QWidget* parent = nullptr);

    // Section titles in order, and the rows of every section in order.
    std::vector<QString> sectionTitles() const;
    const std::vector<SidebarRow*>& rows() const { return rows_; }
    SidebarRow* row(const SidebarItem& item) const;

    bool browserAdaptersNeedAction() const { return browserAdaptersNeedAction_; }

    static constexpr int kMinimumWidth = 200;

    // The sidebar's tinted background, drawn directly: what its cached picture shows.
    void paintDecoration(QPainter& painter) const;
    const DecorationCache& decorationCache() const { return decoration_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyHeaderColors();
    void activate(const SidebarItem& item);
    void moveFocus(SidebarRow* from, int key);
    void setTabStop(SidebarRow* row);
    void updateSelection();
    void updateDots();
    void checkBrowserAdapters();

    std::vector<QLabel*> headers_;
    std::vector<SidebarRow*> rows_;
    bool browserAdaptersNeedAction_ = false;
    bool checkedOnce_ = false;
    platform::ScopedObserver didShowObserver_;
    DecorationCache decoration_;
};
