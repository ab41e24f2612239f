#include "ExplorerTabs/WallpaperGalleryViewModel.h"

#include "ExplorerTabs/WallpaperScanner.h"
#include "Utilities/AppSupport.h"
#include "platform/DetachedTask.h"
#include "platform/DispatchAwaitables.h"
#include "qvncore/Core.h"
#include "qvncore/Logger.h"

#include <QDir>

#include <algorithm>
#include <set>

WallpaperGalleryViewModel::WallpaperGalleryViewModel() = default;
WallpaperGalleryViewModel::~WallpaperGalleryViewModel() = default;

void WallpaperGalleryViewModel::setWallpapers(std::vector<WallpaperItem> value) {
    if (value != wallpapers_) {
        wallpapers_ = std::move(value);
        emit wallpapersChanged();
    }
}

void WallpaperGalleryViewModel::setAvailableCategories(QStringList value) {
    if (value != availableCategories_) {
        availableCategories_ = std::move(value);
        emit availableCategoriesChanged();
    }
}

void WallpaperGalleryViewModel::setIsLoading(bool value) {
    if (value != isLoading_) {
        isLoading_ = value;
        emit isLoadingChanged();
    }
}

void WallpaperGalleryViewModel::setLastSetWallpaper(std::optional<WallpaperItem> value) {
    if (value != lastSetWallpaper_) {
        lastSetWallpaper_ = std::move(value);
        emit lastSetWallpaperChanged();
    }
}

void WallpaperGalleryViewModel::setPreviousWallpaperPath(std::optional<QString> value) {
    if (value != previousWallpaperPath_) {
        previousWallpaperPath_ = std::move(value);
        emit previousWallpaperPathChanged();
    }
}

QString WallpaperGalleryViewModel::userFolderPath() {
    const std::string support = getAppSupportDirectory();
    if (support.empty()) {
        return {};
    }
    return QString::fromStdString(support) + '/' + kUserFolderName;
}

void WallpaperGalleryViewModel::loadWallpapers() {
    setIsLoading(true);
    platform::startDetached(load(QPointer(this), ++loadGeneration_), "wallpaper load");
}

QCoro::Task<void> WallpaperGalleryViewModel::load(QPointer<WallpaperGalleryViewModel> model,
                                                  unsigned generation) {
    co_await platform::dispatch::resumeOnMainQueue();
    if (!model) {
        co_return;
    }
    const QString folder = userFolderPath();
    auto creating = platform::dispatch::onGlobalQueue([folder] {
        // Without an application-support directory there is no user folder: nothing is made
        // relative to the working directory.
        if (!folder.isEmpty() && !QDir(folder).exists()) {
            QDir().mkpath(folder);
        }
        return folder;
    });
    const QString userFolder = co_await creating;
    if (!model) {
        co_return;
    }
    model->myWallpapersPath_ = userFolder;

    auto asking = platform::dispatch::onGlobalQueue(
        [] { return QString::fromUtf8(qvncore::Core::wallPaperPath()); });
    const QString root = co_await asking;
    qvncore::Logger::info("Loading wallpapers from: " + root.toStdString());
    qvncore::Logger::info("Loading my wallpapers from: " + userFolder.toStdString());

    auto scanningSynced = platform::dispatch::onGlobalQueue(
        [root] { return WallpaperScanner::scanWallpaperDirectory(root); });
    std::vector<WallpaperItem> synced = co_await scanningSynced;
    auto scanningUser = platform::dispatch::onGlobalQueue([userFolder] {
        if (userFolder.isEmpty()) {
            qvncore::Logger::warn("Wallpaper directory does not exist: (no application-support "
                                  "directory)");
            return std::vector<WallpaperItem>{};
        }
        return WallpaperScanner::scanMyWallpapers(userFolder, myWallpapersCategory);
    });
    std::vector<WallpaperItem> user = co_await scanningUser;
    qvncore::Logger::info("Found " + std::to_string(synced.size()) + " synced wallpapers, " +
                          std::to_string(user.size()) + " user wallpapers");
    if (!model) {
        co_return;
    }
    if (generation != model->loadGeneration_) {
        // A newer load has started since: its lists are the current ones.
        co_return;
    }
    // Ordering thousands of paths is work too: it runs beside the scans, not on the main thread.
    auto combining = platform::dispatch::onGlobalQueue(
        [synced = std::move(synced), user = std::move(user)]() mutable {
            return combine(std::move(synced), std::move(user));
        });
    LoadResult result = co_await combining;
    if (!model || generation != model->loadGeneration_) {
        co_return;
    }
    model->setWallpapers(std::move(result.wallpapers));
    model->setAvailableCategories(std::move(result.categories));
    model->setIsLoading(false);
}

WallpaperGalleryViewModel::LoadResult
WallpaperGalleryViewModel::combine(std::vector<WallpaperItem> synced,
                                   std::vector<WallpaperItem> user) {
    LoadResult result;
    const bool hasUser = !user.empty();
    if (hasUser) {
        result.wallpapers.push_back(WallpaperItem::addButton(myWallpapersCategory));
        std::move(user.begin(), user.end(), std::back_inserter(result.wallpapers));
    }
    std::move(synced.begin(), synced.end(), std::back_inserter(result.wallpapers));
    std::stable_sort(result.wallpapers.begin(), result.wallpapers.end(), comesBefore);

    std::set<std::u32string> seen;
    std::vector<std::u32string> categories;
    for (const auto& item : result.wallpapers) {
        if (item.isAddButton || item.category == myWallpapersCategory) {
            continue;
        }
        std::u32string key = item.category.toStdU32String();
        if (seen.insert(key).second) {
            categories.push_back(std::move(key));
        }
    }
    // Code-point order: upper case before lower case.
    std::sort(categories.begin(), categories.end());
    result.categories << kAllCategory;
    if (hasUser) {
        result.categories << myWallpapersCategory;
    }
    for (const auto& category : categories) {
        result.categories << QString::fromStdU32String(category);
    }
    return result;
}

bool WallpaperGalleryViewModel::comesBefore(const WallpaperItem& a, const WallpaperItem& b) {
    if (a.isAddButton) {
        return !b.isAddButton;
    }
    if (b.isAddButton) {
        return false;
    }
    const bool aMine = a.category == myWallpapersCategory;
    const bool bMine = b.category == myWallpapersCategory;
    if (aMine != bMine) {
        return aMine;
    }
    return a.fullImagePath.toStdU32String() < b.fullImagePath.toStdU32String();
}

std::vector<WallpaperItem>
WallpaperGalleryViewModel::filteredWallpapers(const QString& searchText) const {
    if (searchText.isEmpty()) {
        return wallpapers_;
    }
    std::vector<WallpaperItem> result;
    for (const auto& item : wallpapers_) {
        if (item.fullImagePath.contains(searchText, Qt::CaseInsensitive)) {
            result.push_back(item);
        }
    }
    return result;
}

std::vector<WallpaperItem> WallpaperGalleryViewModel::wallpapers(const QString& category,
                                                                 const QString& searchText) const {
    // The same items as filtering first, without copying the whole list once per category: the
    // gallery asks for every category of a large tree in one turn.
    std::vector<WallpaperItem> result;
    for (const auto& item : wallpapers_) {
        if (item.category == category &&
            (searchText.isEmpty() ||
             item.fullImagePath.contains(searchText, Qt::CaseInsensitive))) {
            result.push_back(item);
        }
    }
    return result;
}

QHash<QString, std::vector<WallpaperItem>>
WallpaperGalleryViewModel::wallpapersByCategory(const QString& searchText) const {
    QHash<QString, std::vector<WallpaperItem>> result;
    for (const auto& item : wallpapers_) {
        if (searchText.isEmpty() || item.fullImagePath.contains(searchText, Qt::CaseInsensitive)) {
            result[item.category].push_back(item);
        }
    }
    return result;
}

bool WallpaperGalleryViewModel::hasUserWallpapers() const {
    return std::any_of(wallpapers_.begin(), wallpapers_.end(), [](const WallpaperItem& item) {
        return item.category == myWallpapersCategory && !item.isAddButton;
    });
}
