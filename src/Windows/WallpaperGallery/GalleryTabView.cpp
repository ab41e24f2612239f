#include "Windows/WallpaperGallery/GalleryTabView.h"

#include "Components/CustomProgressView.h"
#include "Components/DesignSystem/DesignSystem.h"
#include "Components/DesignSystem/SymbolImage.h"
#include "Components/DesignSystem/SystemFont.h"
#include "Components/EdgeTransition.h"
#include "Components/ScrollFocus.h"
#include "Components/StyledLabel.h"
#include "ExplorerTabs/WallpaperApplier.h"
#include "QvnShared/QvnNotifications.h"
#include "Windows/WallpaperGallery/BackgroundVeil.h"
#include "Windows/WallpaperGallery/CategoryPill.h"
#include "Windows/WallpaperGallery/DesktopToggleButton.h"
#include "Windows/WallpaperGallery/FadingPicture.h"
#include "Windows/WallpaperGallery/FileDialogImagePicker.h"
#include "Windows/WallpaperGallery/RestoreWallpaperButton.h"
#include "Windows/WallpaperGallery/SearchAndFilterSection.h"
#include "Windows/WallpaperGallery/SuccessBanner.h"
#include "Windows/WallpaperGallery/WallpaperSection.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHideEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
constexpr int kOverlayInset = 24;
constexpr int kOverlaySpacing = 12;
// The painted buttons carry a margin for their shadows.
constexpr int kRestoreShadowMargin = 12;
constexpr int kToggleShadowMargin = 16;
constexpr int kBannerShadowMargin = 12;

} // namespace

GalleryTabView::GalleryTabView(QWidget* parent)
    : QWidget(parent)
    , viewModel_(std::make_unique<WallpaperGalleryViewModel>()) {
    viewModel_->setImagePicker(std::make_shared<FileDialogImagePicker>());
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, DesignSystem::Colors::windowBackground().resolve(palette()));
    setPalette(colours);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setWidgetResizable(true);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollFocus::keepFocusInView(scroller_);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroller_);

    auto* content = new QWidget(scroller_);
    // The column grows downwards as sections are added and cards placed: what it already shows
    // stays as it is, and only what a growth uncovers is painted.
    content->setAttribute(Qt::WA_StaticContents);
    contentColumn_ = new QVBoxLayout(content);
    contentColumn_->setContentsMargins(0, 16, 0, 24);
    contentColumn_->setSpacing(20);
    auto* barHolder = new QWidget(content);
    auto* barLayout = new QVBoxLayout(barHolder);
    barLayout->setContentsMargins(24, 0, 24, 0);
    searchAndFilter_ = new SearchAndFilterSection(barHolder);
    barLayout->addWidget(searchAndFilter_);
    contentColumn_->addWidget(barHolder);
    contentColumn_->addStretch(1);
    scroller_->setWidget(content);

    searchAndFilter_->setSelectedCategory(selectedCategory_);
    searchAndFilter_->setAvailableCategories(viewModel_->availableCategories());
    searchAndFilter_->onSearchTextChanged = [this](const QString& text) {
        setSearchText(text);
    };
    searchAndFilter_->onCategorySelected = [this](const QString& name) {
        setSelectedCategory(name);
    };

    banner_ = new SuccessBanner(this);
    bannerTransition_ =
        new EdgeTransition(*banner_, EdgeTransition::Edge::top, [this] { return bannerHome(); });
    bannerTransition_->setPresence(0.0);
    restoreButton_ = new RestoreWallpaperButton(this);
    connect(restoreButton_, &QAbstractButton::clicked, this,
            [this] { restorePreviousWallpaper(); });
    desktopToggle_ =
        new DesktopToggleButton([this] { return isDesktopVisible_; },
                                [this](bool visible) { isDesktopVisible_ = visible; }, this);

    auto* model = viewModel_.get();
    connect(model, &WallpaperGalleryViewModel::isLoadingChanged, this,
            [this] { scheduleRebuild(); });
    connect(model, &WallpaperGalleryViewModel::wallpapersChanged, this, [this] {
        scheduleRebuild();
        updateFloatingButtons();
    });
    connect(model, &WallpaperGalleryViewModel::availableCategoriesChanged, this, [this] {
        searchAndFilter_->setAvailableCategories(viewModel_->availableCategories());
        scheduleRebuild();
    });
    QScrollBar* scrollBar = scroller_->verticalScrollBar();
    connect(scrollBar, &QScrollBar::valueChanged, this, [this] { scheduleCardCreation(); });
    connect(scrollBar, &QScrollBar::rangeChanged, this, [this] { scheduleCardCreation(); });
    connect(model, &WallpaperGalleryViewModel::previousWallpaperPathChanged, this,
            [this] { updateFloatingButtons(); });
    connect(model, &WallpaperGalleryViewModel::lastSetWallpaperChanged, this, [this] {
        // After the action that changed it has finished, like a view's next update.
        std::weak_ptr<int> alive = lifetime_;
        platform::dispatch::MainQueue::async([this, alive] {
            if (!alive.expired()) {
                lastSetWallpaperChanged();
            }
        });
    });
    loadFade_.setChanged([this] { loadFadeStepped(); });
    rebuildContent();
    updateFloatingButtons();
}

void GalleryTabView::preloadResources() {
    // Each symbol at the size the gallery draws it: the theme's icon is found, its drawing
    // parsed and its picture kept for that size.
    static const std::pair<const char*, int> symbols[] = {
        {"magnifyingglass", 14},
        {"xmark.circle.fill", 14},
        {"plus.circle.fill", 32},
        {"photo.circle.fill", 28},
        {"photo.slash", 20},
        {"checkmark.circle.fill", 14},
        {"arrow.uturn.backward.circle.fill", 14},
        {"eye.fill", 14},
        {"eye.slash.fill", 14},
    };
    const qreal ratio = qGuiApp->devicePixelRatio();
    for (const auto& [name, edge] : symbols) {
        SymbolImage::image(name, edge, Qt::white, ratio);
    }
    for (const QFont& font : {systemFont(20, QFont::DemiBold), systemFont(14), systemFont(13),
                              systemFont(13, QFont::Medium), systemFont(13, QFont::DemiBold),
                              systemFont(12, QFont::Medium), systemFont(11, QFont::Medium)}) {
        QFontMetricsF(font).height();
    }
}

GalleryTabView::~GalleryTabView() {
    disappear();
    if (successTimer_) {
        successTimer_->cancel();
    }
}

void GalleryTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        viewModel_->loadWallpapers();
    }
}

void GalleryTabView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        disappear();
    }
}

void GalleryTabView::disappear() {
    if (!isDesktopVisible_) {
        return;
    }
    isDesktopVisible_ = false;
    platform::NotificationCenter::defaultCenter().post(
        qvnshared::notifications::toggleDesktopVisibility, {},
        {{qvnshared::notifications::keys::show, false}});
    desktopToggle_->refresh();
}

void GalleryTabView::setSearchText(const QString& text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = text;
    searchAndFilter_->setSearchText(text);
    rebuildContent();
}

void GalleryTabView::setSelectedCategory(const QString& category) {
    const bool changed = category != selectedCategory_;
    selectedCategory_ = category;
    searchAndFilter_->setSelectedCategory(category);
    rebuildContent();
    // The grid of the new choice fades in with the pills' change.
    if (changed && !viewModel_->isLoading()) {
        fadeInSections(AnimationCurve::easeInOut(CategoryPill::kSelectionSeconds));
    }
}

QStringList GalleryTabView::visibleCategories() const {
    QStringList names;
    for (const QString& name : viewModel_->availableCategories()) {
        if (name == WallpaperGalleryViewModel::kAllCategory) {
            continue;
        }
        if (selectedCategory_ == WallpaperGalleryViewModel::kAllCategory ||
            name == selectedCategory_) {
            names << name;
        }
    }
    return names;
}

bool GalleryTabView::isShowingLoadingView() const {
    return loadingView_ != nullptr;
}

void GalleryTabView::scheduleRebuild() {
    if (rebuildScheduled_) {
        return;
    }
    rebuildScheduled_ = true;
    std::weak_ptr<int> alive = lifetime_;
    platform::dispatch::MainQueue::async([this, alive] {
        if (!alive.expired() && rebuildScheduled_) {
            rebuildContent();
        }
    });
}

void GalleryTabView::scheduleOnce(bool GalleryTabView::*scheduled, void (GalleryTabView::*work)()) {
    if (this->*scheduled) {
        return;
    }
    this->*scheduled = true;
    std::weak_ptr<int> alive = lifetime_;
    platform::dispatch::MainQueue::async([this, alive, scheduled, work] {
        if (!alive.expired()) {
            this->*scheduled = false;
            (this->*work)();
        }
    });
}

void GalleryTabView::scheduleCardCreation() {
    scheduleOnce(&GalleryTabView::cardCreationScheduled_, &GalleryTabView::createVisibleCards);
}

bool GalleryTabView::sectionsArePlaced() const {
    // Not yet laid out: a new section stands at the column's top, narrower than the column;
    // laid out in a column that has not grown yet: the sections overlap.
    const int columnWidth = scroller_->widget()->width();
    int below = 0;
    for (const WallpaperSection* section : sections_) {
        if (section->width() != columnWidth || section->y() < below) {
            return false;
        }
        below = section->geometry().bottom() + 1;
    }
    return true;
}

void GalleryTabView::createVisibleCards() {
    if (sections_.empty()) {
        return;
    }
    // The sections are taken where they are: laying the column out here, before the scroll
    // area has grown it to its new height, would squeeze them over each other. Until the column
    // has placed them one below the other, every section would seem in view: nothing is made
    // then, and placing them (which moves or resizes them) runs this again.
    if (!sectionsArePlaced()) {
        return;
    }
    QWidget* viewport = scroller_->viewport();
    const QRect view = viewport->rect();
    const QRect wanted = view.adjusted(0, -view.height() / 2, 0, view.height() / 2);
    int budget = kCardsPerTurn;
    for (WallpaperSection* section : sections_) {
        const QRect area(section->mapFrom(viewport, wanted.topLeft()), wanted.size());
        budget -= section->createCardsWithin(area, budget);
        if (budget <= 0) {
            scheduleCardCreation();
            return;
        }
    }
}

void GalleryTabView::rebuildContent() {
    rebuildScheduled_ = false;
    // The grid that takes the loading view's place fades in.
    const bool loadEnded = loadingView_ != nullptr && !viewModel_->isLoading();
    delete leavingLoadingView_;
    leavingLoadingView_ = nullptr;
    if (loadEnded) {
        // The loading view fades out where it stood, over the grid fading in, as a picture
        // (taken while the screen still draws).
        leavingLoadingView_ = new FadingPicture(*loadingView_, scroller_->widget());
        leavingLoadingView_->show();
    }
    setUpdatesEnabled(false);
    delete loadingView_;
    loadingView_ = nullptr;
    for (WallpaperSection* section : sections_) {
        delete section;
    }
    sections_.clear();
    pendingSections_.clear();
    QWidget* content = scroller_->widget();
    // Inserted before the closing stretch.
    auto insert = [this](QWidget* widget) {
        contentColumn_->insertWidget(contentColumn_->count() - 1, widget);
    };

    if (viewModel_->isLoading()) {
        loadingView_ = new QWidget(content);
        auto* column = new QVBoxLayout(loadingView_);
        column->setContentsMargins(0, 100, 0, 0);
        column->setSpacing(16);
        column->addWidget(new CustomProgressView(32, std::nullopt, loadingView_), 0,
                          Qt::AlignHCenter);
        auto* text = new StyledLabel("Loading wallpapers...", DesignSystem::Typography::body(),
                                     DesignSystem::Colors::secondary(), loadingView_);
        column->addWidget(text, 0, Qt::AlignHCenter);
        insert(loadingView_);
        setUpdatesEnabled(true);
        return;
    }

    const QString all = WallpaperGalleryViewModel::kAllCategory;
    const QString mine = WallpaperGalleryViewModel::myWallpapersCategory;
    if (!viewModel_->hasUserWallpapers() &&
        (selectedCategory_ == all || selectedCategory_ == mine)) {
        pendingSections_.push_back({mine, {WallpaperItem::addButton(mine)}, true});
    }
    // Sorted into categories in one pass: a pass over a large gallery per category would hold
    // this turn for as many passes as there are categories.
    QHash<QString, std::vector<WallpaperItem>> byCategory =
        viewModel_->wallpapersByCategory(searchText_);
    for (const QString& name : visibleCategories()) {
        auto found = byCategory.find(name);
        if (found == byCategory.end() || found->empty()) {
            continue;
        }
        pendingSections_.push_back({name, std::move(*found), false});
    }
    buildSectionsNearView();
    if (loadEnded) {
        fadeInSections(AnimationCurve::easeInOut(kLoadFadeSeconds));
    }
    setUpdatesEnabled(true);
    scheduleCardCreation();
    if (!pendingSections_.empty()) {
        scheduleSectionBuild();
    }
}

void GalleryTabView::addSection(PendingSection pending) {
    const bool expandable = selectedCategory_ == WallpaperGalleryViewModel::kAllCategory;
    auto addWallpaper = [model = viewModel_.get()] {
        model->addWallpaper();
    };
    std::function<void(const WallpaperItem&)> onWallpaperSet;
    if (pending.addOnly) {
        onWallpaperSet = [](const WallpaperItem&) {
        };
    } else {
        onWallpaperSet = [this](const WallpaperItem& item) {
            wallpaperSet(item);
        };
    }
    auto* section = new WallpaperSection(pending.title, std::move(pending.items), expandable,
                                         std::move(onWallpaperSet), addWallpaper, kCardWidth,
                                         scroller_->widget());
    // Inserted before the closing stretch.
    contentColumn_->insertWidget(contentColumn_->count() - 1, section);
    sections_.push_back(section);
    connect(section, &WallpaperSection::cellsChanged, this, [this] { scheduleCardCreation(); });
    section->installEventFilter(this);
}

GalleryTabView::PendingSection GalleryTabView::takePendingSection() {
    PendingSection next = std::move(pendingSections_.front());
    pendingSections_.pop_front();
    return next;
}

void GalleryTabView::buildSectionsNearView() {
    // Down to half a view below the view, as the cards are; the column has not placed the new
    // sections yet, so their heights at the view's width tell where they will reach.
    const QWidget* viewport = scroller_->viewport();
    const int width = viewport->width();
    const int wanted = scroller_->verticalScrollBar()->value() + viewport->height() * 3 / 2;
    int bottom = contentColumn_->contentsMargins().top() +
                 searchAndFilter_->parentWidget()->sizeHint().height();
    for (const WallpaperSection* section : sections_) {
        bottom += contentColumn_->spacing() + section->heightForWidth(width);
    }
    // The first one at least: the screen never stands empty for a turn.
    while (!pendingSections_.empty() && (sections_.empty() || bottom < wanted)) {
        addSection(takePendingSection());
        bottom += contentColumn_->spacing() + sections_.back()->heightForWidth(width);
    }
}

void GalleryTabView::scheduleSectionBuild() {
    scheduleOnce(&GalleryTabView::sectionBuildScheduled_, &GalleryTabView::buildPendingSections);
}

void GalleryTabView::buildPendingSections() {
    for (int i = 0; i < kSectionsPerTurn && !pendingSections_.empty(); ++i) {
        addSection(takePendingSection());
    }
    // Sections made during the grid's fade-in stay under its veil.
    if (loadVeil_ != nullptr && loadFade_.isAnimating()) {
        loadFadeStepped();
    }
    if (!pendingSections_.empty()) {
        scheduleSectionBuild();
    }
}

void GalleryTabView::fadeInSections(const AnimationCurve& curve) {
    if (loadVeil_ == nullptr) {
        loadVeil_ = new BackgroundVeil(scroller_->widget(), 1.0);
    }
    loadFade_.setValue(0.0);
    loadFade_.animateTo(1.0, curve);
}

void GalleryTabView::loadFadeStepped() {
    if (loadVeil_ == nullptr) {
        return;
    }
    const double opacity = loadFade_.value();
    const bool done = opacity >= 1.0 && !loadFade_.isAnimating();
    if (leavingLoadingView_ != nullptr) {
        if (done) {
            delete leavingLoadingView_;
            leavingLoadingView_ = nullptr;
        } else {
            leavingLoadingView_->setOpacity(1.0 - opacity);
        }
    }
    if (done || sections_.empty()) {
        loadVeil_->hide();
        return;
    }
    // From below the search bar down: the bar stays as it is. (The sections may not be placed
    // yet when the fade starts, so the bar's holder marks the line.)
    QWidget* content = scroller_->widget();
    const int top =
        searchAndFilter_->parentWidget()->geometry().bottom() + 1 + contentColumn_->spacing() / 2;
    loadVeil_->setGeometry(0, top, content->width(), std::max(0, content->height() - top));
    loadVeil_->setCover(1.0 - opacity);
    loadVeil_->raise();
    loadVeil_->show();
    if (leavingLoadingView_ != nullptr) {
        leavingLoadingView_->raise();
    }
}

void GalleryTabView::updateFloatingButtons() {
    restoreButton_->setVisible(viewModel_->previousWallpaperPath().has_value());
    desktopToggle_->setVisible(!viewModel_->wallpapers().empty());
    placeOverlays();
}

bool GalleryTabView::eventFilter(QObject* watched, QEvent* event) {
    // A section placed or moved by the column (also after it opened or folded above another)
    // may bring cells into view that have no card yet.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        scheduleCardCreation();
    }
    return QWidget::eventFilter(watched, event);
}

bool GalleryTabView::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        placeOverlays();
    }
    return QWidget::event(event);
}

void GalleryTabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
    scheduleCardCreation();
}

void GalleryTabView::placeOverlays() {
    // A column at the bottom-right corner, aligned to its trailing edge; the painted buttons'
    // shadow margins lie outside the visible spacing.
    if (!banner_ || !restoreButton_ || !desktopToggle_) {
        return; // still being built
    }
    int bottom = height() - kOverlayInset;
    int right = width() - kOverlayInset;
    if (!desktopToggle_->isHidden()) {
        const QSize size = desktopToggle_->sizeHint();
        desktopToggle_->setGeometry(right + kToggleShadowMargin - size.width(),
                                    bottom + kToggleShadowMargin - size.height(), size.width(),
                                    size.height());
        bottom -= size.height() - 2 * kToggleShadowMargin + kOverlaySpacing;
        desktopToggle_->raise();
    }
    if (!restoreButton_->isHidden()) {
        const QSize size = restoreButton_->sizeHint();
        restoreButton_->setGeometry(right + kRestoreShadowMargin - size.width(),
                                    bottom + kRestoreShadowMargin - size.height(), size.width(),
                                    size.height());
        restoreButton_->raise();
    }
    if (!banner_->isHidden()) {
        banner_->resize(banner_->sizeHint());
        bannerTransition_->place();
        banner_->raise();
    }
}

QPoint GalleryTabView::bannerHome() const {
    return {(width() - banner_->sizeHint().width()) / 2, 16 - kBannerShadowMargin};
}

void GalleryTabView::showSuccess(const QString& message) {
    if (successTimer_) {
        successTimer_->cancel();
    }
    successMessage_ = message;
    // A new text on a banner already shown (or leaving) only changes the text.
    banner_->setMessage(message);
    banner_->resize(banner_->sizeHint());
    bannerTransition_->enter(AnimationCurve::spring(0.5, 0.75, 0));
    placeOverlays();
    std::weak_ptr<int> alive = lifetime_;
    successTimer_ = platform::dispatch::makeWorkItem([this, alive] {
        if (alive.expired()) {
            return;
        }
        successMessage_.reset();
        bannerTransition_->leave(AnimationCurve::easeOut(0.25));
    });
    platform::dispatch::MainQueue::asyncAfter(kBannerSeconds, successTimer_);
}

void GalleryTabView::wallpaperSet(const WallpaperItem& item) {
    const auto& last = viewModel_->lastSetWallpaper();
    viewModel_->setPreviousWallpaperPath(last ? std::optional<QString>(last->fullImagePath)
                                              : std::nullopt);
    viewModel_->setLastSetWallpaper(item);
}

void GalleryTabView::lastSetWallpaperChanged() {
    if (!viewModel_->lastSetWallpaper()) {
        return;
    }
    // No haptic engine on this system: the banner is the feedback.
    showSuccess(WallpaperApplier::desktopShowsWallpapers() ? QStringLiteral("Wallpaper set")
                                                           : QString(kStoredOnlyMessage));
}

void GalleryTabView::restorePreviousWallpaper() {
    const std::optional<QString> previous = viewModel_->previousWallpaperPath();
    if (!previous) {
        return;
    }
    const auto& last = viewModel_->lastSetWallpaper();
    const std::optional<QString> nextPrevious =
        last ? std::optional<QString>(last->fullImagePath) : std::nullopt;
    // The record changes only once the workspace has taken the wallpaper.
    const WallpaperApplier::Outcome outcome = WallpaperApplier::applyToCurrentWorkspace(*previous);
    if (outcome == WallpaperApplier::Outcome::notTaken) {
        return;
    }
    viewModel_->setPreviousWallpaperPath(nextPrevious);
    std::optional<WallpaperItem> restored;
    for (const auto& item : viewModel_->wallpapers()) {
        if (!item.isAddButton && item.fullImagePath == *previous) {
            restored = item;
            break;
        }
    }
    viewModel_->setLastSetWallpaper(restored);
    showSuccess(outcome == WallpaperApplier::Outcome::shown ? QStringLiteral("Wallpaper restored")
                                                            : QString(kStoredOnlyMessage));
}
