#pragma once

// The data side of the wallpaper gallery: the wallpapers of the core's synced tree and of the
// user's own folder ("mywallpapers" in the application-support directory), their categories,
// search and category filters, adding images with thumbnails, and the record of the last and
// the previous wallpaper applied from the gallery (kept for the screen, never changed here).
//
// One model per gallery screen, on the main thread. Start reading at loadWallpapers(): the
// file-system work and the ordering of the lists run on the global queue and the results come
// back to the main thread; of two loads that overlap, the one started last stores its lists.
// Adding is in WallpaperGalleryAdding.cpp.
//
// Setters store an equal value without telling anyone and signal any other value.

#include "ExplorerTabs/WallpaperImagePicker.h"
#include "ExplorerTabs/WallpaperItem.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class WallpaperGalleryViewModel : public QObject {
    Q_OBJECT

public:
    static inline const QString kAllCategory = QStringLiteral("All");
    static inline const QString myWallpapersCategory = QStringLiteral("My Wallpapers");
    static inline const QString kUserFolderName = QStringLiteral("mywallpapers");

    WallpaperGalleryViewModel();
    ~WallpaperGalleryViewModel() override;

    const std::vector<WallpaperItem>& wallpapers() const { return wallpapers_; }
    void setWallpapers(std::vector<WallpaperItem> value);
    const QStringList& availableCategories() const { return availableCategories_; }
    void setAvailableCategories(QStringList value);
    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool value);
    const std::optional<WallpaperItem>& lastSetWallpaper() const { return lastSetWallpaper_; }
    void setLastSetWallpaper(std::optional<WallpaperItem> value);
    const std::optional<QString>& previousWallpaperPath() const { return previousWallpaperPath_; }
    void setPreviousWallpaperPath(std::optional<QString> value);

    // The user folder; empty until the first load has made sure it exists.
    const QString& myWallpapersPath() const { return myWallpapersPath_; }

    // Starts a load and returns at once; isLoading stays true until the newest load has stored
    // its lists.
    void loadWallpapers();

    std::vector<WallpaperItem> filteredWallpapers(const QString& searchText) const;
    std::vector<WallpaperItem> wallpapers(const QString& category, const QString& searchText) const;
    // What wallpapers(category, searchText) gives for every category with an item that passes
    // the search, from one pass over the list: the gallery wants them all in one turn.
    QHash<QString, std::vector<WallpaperItem>>
    wallpapersByCategory(const QString& searchText) const;
    bool hasUserWallpapers() const;

    // The add-images dialog: sets up the picker and returns at once; the chosen files are copied
    // into the user folder one after the other, then the gallery reloads.
    void addWallpaper();
    // Who shows the dialog; none until the screen (or a test) sets one.
    void setImagePicker(std::shared_ptr<WallpaperImagePicker> picker) {
        imagePicker_ = std::move(picker);
    }

    // The order of the gallery: the add button, the user's wallpapers, the rest; by full path.
    static bool comesBefore(const WallpaperItem& a, const WallpaperItem& b);
    // The user folder under the application-support directory; empty when there is none.
    static QString userFolderPath();

    // Copies one image into `folder` with its thumbnail beside it (blocking: off the main
    // thread). Logs "Copied wallpaper: <name>" or "Failed to copy wallpaper: <reason>".
    static void copyWallpaper(const QString& source, const QString& folder);

signals:
    void wallpapersChanged();
    void availableCategoriesChanged();
    void isLoadingChanged();
    void lastSetWallpaperChanged();
    void previousWallpaperPathChanged();

private:
    struct LoadResult {
        std::vector<WallpaperItem> wallpapers;
        QStringList categories;
    };
    static LoadResult combine(std::vector<WallpaperItem> synced, std::vector<WallpaperItem> user);
    static QCoro::Task<void> load(QPointer<WallpaperGalleryViewModel> model, unsigned generation);
    static QCoro::Task<void> copyChosen(QPointer<WallpaperGalleryViewModel> model,
                                        QStringList files);
    void pickerFinished(const WallpaperImagePicker::Answer& answer);

    std::vector<WallpaperItem> wallpapers_;
    QStringList availableCategories_{kAllCategory};
    bool isLoading_ = true;
    std::optional<WallpaperItem> lastSetWallpaper_;
    std::optional<QString> previousWallpaperPath_;
    QString myWallpapersPath_;

    unsigned loadGeneration_ = 0;
    std::shared_ptr<WallpaperImagePicker> imagePicker_;
};
