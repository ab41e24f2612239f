#include "ExplorerTabs/ExplorerViewModel.h"
#include "Windows/ExplorerView.h"
#include "Windows/ExplorerWindow.h"
#include "Windows/WallpaperGallery/GalleryTabView.h"
#include "Windows/WallpaperGallery/SuccessBanner.h"
#include "Windows/WallpaperGallery/WallpaperCard.h"
#include "Windows/WallpaperGallery/WallpaperSection.h"
#include "platform/ManualClock.h"
#include "qvncore/Core.h"
#include "qvncore/WallpaperThumbnail.h"
#include "support/X11ScreenCapture.h"
#include "x11/ExplorerX11Fixture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdlib>
#include <optional>

namespace {

using namespace quorvane::testing::x11;

constexpr int kCategories = 10;
constexpr int kPerCategory = 20;

class WallpaperGalleryX11Test : public ExplorerX11Fixture {
protected:
    void SetUp() override {
        ExplorerX11Fixture::SetUp();
        const char* dataDirs = std::getenv("XDG_DATA_DIRS");
        previousDataDirs_ = dataDirs ? std::optional<std::string>(dataDirs) : std::nullopt;
        // The installed wallpapers: a generated tree of 200 images in ten categories.
        const QString system = homePath() + "/system";
        setenv("XDG_DATA_DIRS", system.toUtf8().constData(), 1);
        const char* names[kCategories] = {"Abstract",  "Beaches", "Cities",    "Deserts", "Forests",
                                          "Gradients", "Lakes",   "Mountains", "Night",   "Space"};
        for (int c = 0; c < kCategories; ++c) {
            const QString folder = system + "/backgrounds/" + names[c];
            QDir().mkpath(folder);
            for (int i = 0; i < kPerCategory; ++i) {
                QImage image(960, 600, QImage::Format_RGB32);
                QPainter painter(&image);
                QLinearGradient gradient(0, 0, 960, 600);
                gradient.setColorAt(0, QColor::fromHsv((c * 36 + i * 3) % 360, 150, 230));
                gradient.setColorAt(1, QColor::fromHsv((c * 36 + 120 + i * 5) % 360, 200, 90));
                painter.fillRect(image.rect(), gradient);
                painter.end();
                ASSERT_TRUE(image.save(folder + QString("/%1-%2.jpg").arg(names[c]).arg(i)));
            }
        }
    }
    void TearDown() override {
        ExplorerX11Fixture::TearDown();
        if (previousDataDirs_) {
            setenv("XDG_DATA_DIRS", previousDataDirs_->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_DIRS");
        }
    }

private:
    std::optional<std::string> previousDataDirs_;
};

TEST_F(WallpaperGalleryX11Test, GalleryOfTwoHundredInstalledWallpapers) {
    ExplorerWindow::connectToPresenter();
    ExplorerWindow& explorer = ExplorerWindow::shared();
    explorer.toggleVisibility(SidebarItem::wallpaperGallery());
    // Past the fade-in, so the screenshots show the window.
    advance(1.0);
    ASSERT_TRUE(explorer.isVisible());
    QPointer<GalleryTabView> gallery =
        qobject_cast<GalleryTabView*>(explorer.view()->detailScreen());
    ASSERT_TRUE(gallery) << "the Wallpaper Gallery tab shows the gallery";

    auto allThumbnailsShown = [&] {
        platform::dispatch::ManualClock::runUntilIdle();
        if (gallery->isShowingLoadingView() || gallery->sections().empty()) {
            return false;
        }
        int shown = 0;
        for (auto* section : gallery->sections()) {
            for (int i = 0; i < section->cardCount(); ++i) {
                auto* card = qobject_cast<WallpaperCard*>(section->createdCardAt(i));
                if (card && card->visibleRegion().isEmpty()) {
                    continue;
                }
                if (card && card->isLoading()) {
                    return false;
                }
                shown += card ? 1 : 0;
            }
        }
        // Until the window is on screen no card is visible yet.
        return shown > 0;
    };
    ASSERT_TRUE(waitUntil(allThumbnailsShown, std::chrono::seconds(60)));
    // The tree was filled from the installed wallpapers, with a thumbnail for each.
    const QString tree = QString::fromStdString(qvncore::Core::wallPaperPath());
    EXPECT_EQ(QDir(tree).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), kCategories);
    EXPECT_EQ(gallery->viewModel().wallpapers().size(),
              static_cast<size_t>(kCategories * kPerCategory));
    // "All": the add-only section, then every category folded to eight.
    ASSERT_EQ(gallery->sections().size(), static_cast<size_t>(kCategories + 1));
    WallpaperSection* first = gallery->sections().at(1);
    EXPECT_EQ(first->title(), "Abstract");
    EXPECT_EQ(first->cardCount(), 8);
    // Two rows of four at this width, both in view: every card is made.
    for (int i = 0; i < first->cardCount(); ++i) {
        EXPECT_TRUE(first->createdCardAt(i)) << "card " << i;
    }
    ASSERT_TRUE(first->foldButton());
    EXPECT_EQ(first->foldButton()->text(), "Show All (20)");
    auto* visibleCard = qobject_cast<WallpaperCard*>(first->cardAt(0));
    ASSERT_TRUE(visibleCard->thumbnail().has_value());
    EXPECT_EQ(visibleCard->thumbnail()->size(), QSize(320, 200));
    // Past the grid's fade-in.
    advance(GalleryTabView::kLoadFadeSeconds);
    QApplication::processEvents();
    EXPECT_FALSE(saveScreenshot("wallpaper-gallery-x11").isNull());

    first->foldButton()->click();
    EXPECT_EQ(first->cardCount(), 20);
    ASSERT_TRUE(waitUntil(allThumbnailsShown, std::chrono::seconds(20)));
    EXPECT_FALSE(saveScreenshot("wallpaper-gallery-x11-expanded").isNull());

    visibleCard->openPreview();
    ASSERT_TRUE(waitUntil(
        [&] {
            platform::dispatch::ManualClock::runUntilIdle();
            return visibleCard->previewPopover() && visibleCard->previewPopover()->isVisible();
        },
        std::chrono::seconds(10)));
    QApplication::processEvents();
    EXPECT_FALSE(saveScreenshot("wallpaper-card-preview-x11").isNull());
    visibleCard->previewPopover()->close();
    platform::dispatch::ManualClock::runUntilIdle();

    // Another tab drops the gallery, and its model with it.
    ExplorerViewModel::shared().setSelectedTab(SidebarItem::workspaces());
    platform::dispatch::ManualClock::runUntilIdle();
    EXPECT_TRUE(gallery.isNull());
    explorer.hide();
}

// The success banner on its way in, at rest and on its way out, as the screen shows it: every
// pixel of the gallery is what the gallery paints for the frame, with nothing of the banner left
// where it stood a frame before.
TEST_F(WallpaperGalleryX11Test, TheBannerSlidesWithoutLeavingGhosts) {
    explorer().toggleVisibility(SidebarItem::wallpaperGallery());
    ASSERT_TRUE(waitUntilShown());
    QPointer<GalleryTabView> gallery = detailScreen<GalleryTabView>();
    ASSERT_TRUE(gallery) << "the Wallpaper Gallery tab shows the gallery";
    // Loaded (again, once the tree has been filled from the installed wallpapers), every
    // section made and placed, and every card in view drawn with its thumbnail.
    ASSERT_TRUE(waitFor(
        [&] {
            if (gallery->isShowingLoadingView() ||
                gallery->sections().size() != static_cast<size_t>(kCategories + 1)) {
                return false;
            }
            int shown = 0;
            for (auto* section : gallery->sections()) {
                for (int i = 0; i < section->cardCount(); ++i) {
                    auto* card = qobject_cast<WallpaperCard*>(section->createdCardAt(i));
                    if (card == nullptr || card->visibleRegion().isEmpty()) {
                        continue;
                    }
                    if (card->isLoading()) {
                        return false;
                    }
                    ++shown;
                }
            }
            return shown >= 8;
        },
        60s));
    advance(GalleryTabView::kLoadFadeSeconds);

    gallery->wallpaperSet(gallery->viewModel().wallpapers().front());
    runUntilIdle();
    // The private X server's desktop has no wallpaper setting we know: the banner says so.
    ASSERT_EQ(gallery->successMessage(), GalleryTabView::kStoredOnlyMessage);
    QWidget* banner = gallery->banner();
    const int restingY = 16 - 12; // 16 points below the top, less the shadow's margin
    // In with a spring, out over a quarter second 2.5 s after it came: frames on both ways.
    double elapsed = 0;
    for (const auto& [at, name] :
         {std::pair{0.08, "x11-wallpaper-banner-coming"},
          std::pair{0.16, "x11-wallpaper-banner-coming-2"}, std::pair{1.0, "x11-wallpaper-banner"},
          std::pair{2.6, "x11-wallpaper-banner-going"},
          std::pair{2.7, "x11-wallpaper-banner-going-2"}}) {
        advance(at - elapsed);
        elapsed = at;
        ASSERT_TRUE(banner->isVisible()) << name;
        if (at == 1.0) {
            EXPECT_EQ(banner->y(), restingY);
        } else {
            EXPECT_LT(banner->y(), restingY) << name << " is on its way";
        }
        EXPECT_LT(screenMatchesPainting(*gallery, name), kMatching) << name;
    }
    explorer().hide();
}

} // namespace
