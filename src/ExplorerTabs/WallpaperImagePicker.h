#pragma once

// How the wallpaper gallery asks the user for images: the platform's open dialog for images,
// several files at once, shown without a nested event loop. The gallery screen supplies the
// dialog; tests supply an answer of their own.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

class WallpaperImagePicker {
public:
    struct Answer {
        bool accepted = false;
        // Absolute paths, in the dialog's order.
        QStringList files;
    };
    using Completion = std::function<void(const Answer&)>;

    virtual ~WallpaperImagePicker() = default;

    // Shows the picker starting in `startDirectory` (empty: the dialog's own choice), attached
    // to `sheetParent` as a window-modal sheet when given, free-standing otherwise. Returns at
    // once; `completion` runs once, on the main thread, with the user's answer.
    virtual void present(const QString& message, const QString& startDirectory,
                         QWidget* sheetParent, Completion completion) = 0;
};
