#pragma once

// One entry of the wallpaper gallery: a synced wallpaper, one of the user's own, or the
// add-button entry. Its identity is the thumbnail path; equality takes every field.

#include <QString>

struct WallpaperItem {
    static inline const QString kAddButtonMarker = QStringLiteral("add_button");

    QString id;
    QString thumbnailPath;
    QString fullImagePath;
    QString category;
    bool isAddButton = false;

    WallpaperItem() = default;
    WallpaperItem(QString thumbnail, QString fullImage, QString itemCategory, bool addButton)
        : id(thumbnail)
        , thumbnailPath(std::move(thumbnail))
        , fullImagePath(std::move(fullImage))
        , category(std::move(itemCategory))
        , isAddButton(addButton) {}

    static WallpaperItem addButton(const QString& category) {
        return {kAddButtonMarker, kAddButtonMarker, category, true};
    }

    bool operator==(const WallpaperItem&) const = default;
};
