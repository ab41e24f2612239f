// Adding the user's own images to the gallery: the picker, the copies into the user folder with
// their thumbnails, and the reload once all are done.

#include "ExplorerTabs/WallpaperGalleryViewModel.h"
#include "Managers/ExplorerPresenter.h"
#include "Utilities/UserDefaults.h"
#include "platform/DetachedTask.h"
#include "platform/DispatchAwaitables.h"
#include "qvncore/Logger.h"
#include "qvncore/WallpaperThumbnail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace {

const char* const kLastDirectoryKey = "LastWallpaperDirectory";

void logCopyFailure(const QString& reason) {
    qvncore::Logger::error("Failed to copy wallpaper: " + reason.toStdString());
}

} // namespace

void WallpaperGalleryViewModel::addWallpaper() {
    if (!imagePicker_) {
        qvncore::Logger::error("[Explorer] No image picker to add wallpapers with");
        return;
    }
    const QUrl last = userDefaults()->value(kLastDirectoryKey).toUrl();
    const QString start = last.isLocalFile() ? last.toLocalFile() : QString();
    QPointer<WallpaperGalleryViewModel> model(this);
    QWidget* sheetParent = ExplorerPresenter::shared().window();
    const bool freeStanding = sheetParent == nullptr;
    if (freeStanding) {
        ExplorerPresenter::shared().hide();
    }
    imagePicker_->present("Select wallpaper images", start, sheetParent,
                          [model, freeStanding](const WallpaperImagePicker::Answer& answer) {
                              if (freeStanding) {
                                  ExplorerPresenter::shared().show();
                              }
                              if (model) {
                                  model->pickerFinished(answer);
                              }
                          });
}

void WallpaperGalleryViewModel::pickerFinished(const WallpaperImagePicker::Answer& answer) {
    if (!answer.accepted) {
        return;
    }
    if (!answer.files.isEmpty()) {
        userDefaults()->setValue(
            kLastDirectoryKey, QUrl::fromLocalFile(QFileInfo(answer.files.front()).absolutePath()));
    }
    platform::startDetached(copyChosen(QPointer(this), answer.files), "wallpaper copy");
}

QCoro::Task<void> WallpaperGalleryViewModel::copyChosen(QPointer<WallpaperGalleryViewModel> model,
                                                        QStringList files) {
    co_await platform::dispatch::resumeOnMainQueue();
    for (const QString& file : files) {
        if (!model) {
            co_return;
        }
        // Before any load has run the folder is not known yet: it is the same absolute path.
        QString folder = model->myWallpapersPath_;
        if (folder.isEmpty()) {
            folder = userFolderPath();
        }
        if (folder.isEmpty()) {
            logCopyFailure("there is no application-support directory for " + file);
            continue;
        }
        auto copying = platform::dispatch::onGlobalQueue([file, folder] {
            QDir().mkpath(folder);
            copyWallpaper(file, folder);
        });
        co_await copying;
    }
    if (model) {
        model->loadWallpapers();
    }
}

void WallpaperGalleryViewModel::copyWallpaper(const QString& source, const QString& folder) {
    const QFileInfo sourceInfo(source);
    const QString fileName = sourceInfo.fileName();
    const QString destination = QDir(folder).absoluteFilePath(fileName);
    const QString thumbnailPath = QDir(folder).absoluteFilePath(
        fileName.contains('.') ? fileName.left(fileName.lastIndexOf('.')) + ".thumb"
                               : fileName + ".thumb");

    // A file chosen from the user folder itself is its own destination: it stays as it is.
    const QString sourceCanonical = sourceInfo.canonicalFilePath();
    if (sourceCanonical.isEmpty()) {
        logCopyFailure(source + " does not exist");
        return;
    }
    if (sourceCanonical != QFileInfo(destination).canonicalFilePath()) {
        // Through a temporary name, so a failed copy never costs the file already there.
        const QString temporary = destination + ".partial";
        QFile::remove(temporary);
        QFile input(source);
        if (!input.copy(temporary)) {
            logCopyFailure(input.errorString() + " (" + source + ")");
            QFile::remove(temporary);
            return;
        }
        // rename() replaces an existing file in one step.
        std::error_code renameError;
        std::filesystem::rename(temporary.toStdString(), destination.toStdString(), renameError);
        if (renameError) {
            logCopyFailure(QString::fromStdString(renameError.message()) + " (" + destination +
                           ")");
            QFile::remove(temporary);
            return;
        }
    }

    QString error;
    const auto thumbnail = qvncore::WallpaperThumbnail::make(source, &error);
    if (!thumbnail) {
        qvncore::Logger::info("Copied wallpaper: " + fileName.toStdString());
        qvncore::Logger::warn("No thumbnail for " + fileName.toStdString() +
                              ": the image could not be decoded (" + error.toStdString() + ")");
        // A ".thumb" left by an earlier image of the same name would stand for this one.
        if (QFileInfo::exists(thumbnailPath) && !QFile::remove(thumbnailPath)) {
            qvncore::Logger::error("Could not remove the older thumbnail " +
                                   thumbnailPath.toStdString());
        }
        return;
    }
    if (!qvncore::WallpaperThumbnail::write(*thumbnail, thumbnailPath, &error)) {
        logCopyFailure(error);
        return;
    }
    qvncore::Logger::info("Copied wallpaper: " + fileName.toStdString());
}
