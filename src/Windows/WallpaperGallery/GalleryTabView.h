#pragma once

// The Explorer's "Wallpaper Gallery" screen: the search and category bar, one section per
// category, the success banner, and the floating Restore Wallpaper and Show Desktop buttons.
// It owns its gallery model, so every new screen starts afresh; it loads the gallery each time
// it is shown, and brings the other applications back when it goes while the desktop is shown.
//
// Start reading at rebuildContent(); applying and restoring are at the end of the file.

#include "Components/DesignSystem/AnimatedValue.h"
#include "ExplorerTabs/WallpaperGalleryViewModel.h"
#include "platform/DispatchWorkItem.h"

#include <QWidget>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class BackgroundVeil;
class DesktopToggleButton;
class EdgeTransition;
class FadingPicture;
class QScrollArea;
class QVBoxLayout;
class RestoreWallpaperButton;
class SearchAndFilterSection;
class SuccessBanner;
class WallpaperSection;

class GalleryTabView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCardWidth = 162;
    static constexpr double kBannerSeconds = 2.5;
    // The banner after a change that this desktop cannot show (no wallpaper setting we know).
    static constexpr const char* kStoredOnlyMessage =
        "Stored with the workspace: this desktop cannot show it";
    static constexpr double kLoadFadeSeconds = 0.3;
    // Cards made per turn of the main thread while the grid fills the view.
    static constexpr int kCardsPerTurn = 12;
    // Sections made per turn of the main thread after those near the view.
    static constexpr int kSectionsPerTurn = 2;

    explicit GalleryTabView(QWidget* parent = nullptr);
    ~GalleryTabView() override;

    // Pays once, ahead of time, what the first screen of a run would pay while it loads: the
    // icon theme's lookups and drawings of the gallery's symbols and the engines of its fonts.
    // The window that hosts the screens calls it while it is preloaded.
    static void preloadResources();

    WallpaperGalleryViewModel& viewModel() { return *viewModel_; }

    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    const QString& selectedCategory() const { return selectedCategory_; }
    void setSelectedCategory(const QString& category);
    const std::optional<QString>& successMessage() const { return successMessage_; }
    bool isDesktopVisible() const { return isDesktopVisible_; }
    // How far the grid has faded in after loading or a new category (1 at rest).
    double gridOpacity() const { return loadFade_.value(); }
    // A picture of the loading view while it fades out after a load; none at rest.
    FadingPicture* leavingLoadingView() const { return leavingLoadingView_; }

    // The category names that get a section, in order.
    QStringList visibleCategories() const;

    // Records a wallpaper applied from a card (the sections call it).
    void wallpaperSet(const WallpaperItem& item);
    void restorePreviousWallpaper();

    // What is on screen, for tests.
    bool isShowingLoadingView() const;
    const std::vector<WallpaperSection*>& sections() const { return sections_; }
    SearchAndFilterSection* searchAndFilter() const { return searchAndFilter_; }
    SuccessBanner* banner() const { return banner_; }
    RestoreWallpaperButton* restoreButton() const { return restoreButton_; }
    DesktopToggleButton* desktopToggle() const { return desktopToggle_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildContent();
    // The model's lists, categories and loading flag change together at the end of a load: one
    // rebuild, on the next turn, follows them all.
    void scheduleRebuild();
    // A rebuild makes the sections down to a little below the view at once, and the rest in
    // order, a few per turn of the main thread, so a gallery of many categories never holds
    // one turn for all of them. A new rebuild drops the sections its predecessor had left.
    struct PendingSection {
        QString title;
        std::vector<WallpaperItem> items;
        // The add-only section of a gallery without images of the user's own.
        bool addOnly = false;
    };
    void addSection(PendingSection pending);
    PendingSection takePendingSection();
    void buildSectionsNearView();
    // Runs `work` once in a later turn of the main queue, however often it is asked for before.
    void scheduleOnce(bool GalleryTabView::*scheduled, void (GalleryTabView::*work)());
    void scheduleSectionBuild();
    void buildPendingSections();
    // Cards are made for the part of the grid in view (and half a view around it), a few per
    // turn of the main thread, so no turn is spent building a whole long gallery.
    void scheduleCardCreation();
    void createVisibleCards();
    bool sectionsArePlaced() const;
    void updateFloatingButtons();
    // The grid that replaces the loading view fades in.
    void fadeInSections(const AnimationCurve& curve);
    void loadFadeStepped();
    void placeOverlays();
    QPoint bannerHome() const;
    void showSuccess(const QString& message);
    void lastSetWallpaperChanged();
    void disappear();

    std::unique_ptr<WallpaperGalleryViewModel> viewModel_;
    QString searchText_;
    QString selectedCategory_ = WallpaperGalleryViewModel::kAllCategory;
    std::optional<QString> successMessage_;
    platform::dispatch::WorkItemPtr successTimer_;
    bool isDesktopVisible_ = false;

    QScrollArea* scroller_ = nullptr;
    QVBoxLayout* contentColumn_ = nullptr;
    SearchAndFilterSection* searchAndFilter_ = nullptr;
    QWidget* loadingView_ = nullptr;
    // A picture of the loading view of the load that ended, while it fades out.
    FadingPicture* leavingLoadingView_ = nullptr;
    std::vector<WallpaperSection*> sections_;
    // The sections of the last rebuild not made yet, in order.
    std::deque<PendingSection> pendingSections_;
    bool sectionBuildScheduled_ = false;
    SuccessBanner* banner_ = nullptr;
    // The banner slides down from the top edge as it fades in, and back up as it goes.
    EdgeTransition* bannerTransition_ = nullptr;
    RestoreWallpaperButton* restoreButton_ = nullptr;
    DesktopToggleButton* desktopToggle_ = nullptr;
    AnimatedValue loadFade_{1.0};
    BackgroundVeil* loadVeil_ = nullptr;
    bool rebuildScheduled_ = false;
    bool cardCreationScheduled_ = false;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
