#pragma once

// One category of the gallery: its title, the fold button of a long category ("Show All (n)" /
// "Show Less") and a grid of cards of a fixed width. An expandable section shows its first
// eight items until it is opened.
//
// The grid is built lazily: the section reserves the height of all its rows at once, but a card
// exists only once the gallery asks for the part of the section that comes into view
// (createCardsWithin), so a long category costs the main thread only the cards that are shown.
//
// Opening or folding takes 0.2 s: the section's height follows, the cells beyond the first eight
// fade in or out under a sheet of the background, and a folded section keeps its leaving cards
// until they have faded.

#include "Components/DesignSystem/AnimatedValue.h"
#include "ExplorerTabs/WallpaperItem.h"

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class BackgroundVeil;
class QAbstractButton;
class QLabel;

class WallpaperSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFoldedCount = 8;
    static constexpr double kFoldSeconds = 0.2;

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

    // How far the section has opened (0 folded, 1 open), and the cards still fading out after
    // a fold.
    double expansionAmount() const { return expansion_.value(); }
    int leavingCardCount() const { return static_cast<int>(leaving_.size()); }
    // The sheet over the opening or folding rows, while it is shown; none at rest.
    QWidget* foldVeil() const;

    // None while the section has no fold button.
    QAbstractButton* foldButton() const { return foldButton_; }

    // The number of cells of the grid (the displayed wallpapers).
    int cardCount() const { return static_cast<int>(cards_.size()); }
    // The card of cell `index`, made now when it does not exist yet.
    QWidget* cardAt(int index);
    // The card of cell `index` when it has been made; none otherwise.
    QWidget* createdCardAt(int index) const { return cards_.at(static_cast<size_t>(index)); }
    // Makes the missing cards whose cells meet `area` (in the section's coordinates), at most
    // `budget` of them, in order; answers how many it made.
    int createCardsWithin(const QRect& area, int budget);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // The set of cells changed (the section was opened or folded): new cells may be in view.
    void cellsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildCards();
    void updateFoldButton();
    void layoutCards();
    void expansionStepped();
    int columnsFor(int width) const;
    // The height of the header and `cells` cells at `width`.
    int heightWith(int width, int cells) const;
    // Where the card of cell `index` goes, its shadow margin included.
    QRect cellGeometry(int index) const;
    QSize faceSize() const;
    QWidget* makeCard(const WallpaperItem& item);

    QString title_;
    std::vector<WallpaperItem> wallpapers_;
    bool expandable_;
    std::function<void(const WallpaperItem&)> onWallpaperSet_;
    std::function<void()> onAddWallpaper_;
    double cardWidth_;
    bool expanded_ = false;
    QLabel* titleLabel_;
    QAbstractButton* foldButton_ = nullptr;
    // The displayed wallpapers and, per cell, its card once made.
    std::vector<WallpaperItem> displayed_;
    std::vector<QWidget*> cards_;
    AnimatedValue expansion_{0.0};
    // Cards fading out after a fold, with their cells.
    std::vector<std::pair<int, QWidget*>> leaving_;
    BackgroundVeil* foldVeil_ = nullptr;
};
