#pragma once

// One category of the gallery: its title, the fold button of a long category ("Show All (n)" /
// "Show Less") and a grid of cards of a fixed width. An expandable section shows its first
// eight items until it is opened.

#include "ExplorerTabs/WallpaperItem.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;

class WallpaperSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFoldedCount = 8;

    WallpaperSection(const QString& title, std::vector<WallpaperItem> wallpapers, bool expandable,
                     std::function<void(const WallpaperItem&)> onWallpaperSet,
                     std::function<void()> onAddWallpaper, double cardWidth,
                     QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    bool isExpandable() const { return expandable_; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    const std::vector<WallpaperItem>& wallpapers() const { return wallpapers_; }
    std::vector<WallpaperItem> displayedWallpapers() const;

    // None while the section has no fold button.
    QAbstractButton* foldButton() const { return foldButton_; }
    const std::vector<QWidget*>& cards() const { return cards_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildCards();
    void updateFoldButton();
    void layoutCards();
    int columnsFor(int width) const;

    QString title_;
    std::vector<WallpaperItem> wallpapers_;
    bool expandable_;
    std::function<void(const WallpaperItem&)> onWallpaperSet_;
    std::function<void()> onAddWallpaper_;
    double cardWidth_;
    bool expanded_ = false;
    QLabel* titleLabel_;
    QAbstractButton* foldButton_ = nullptr;
    std::vector<QWidget*> cards_;
};
