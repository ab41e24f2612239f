#include "qvncore/SystemWallpapers.h"

#include "qvncore/Logger.h"
#include "qvncore/WallpaperThumbnail.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <mutex>

namespace qvncore {

namespace {

const QStringList kImageSuffixes = {"jpg", "jpeg", "png"};

std::mutex& fillMutex() {
    static std::mutex mutex;
    return mutex;
}

QString capitalised(const QString& name) {
    return name.isEmpty() ? name : name.left(1).toUpper() + name.mid(1);
}

// The entry for `image` below `target`: a link to it (an existing link is left as it is, a
// file of ours that is not a link is never replaced) and its thumbnail.
void addImage(const QFileInfo& image, const QString& target, SystemWallpapers::Result& result) {
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QFileInfo existing(target);
    if (!existing.isSymLink() && !existing.exists()) {
        if (!QFile::link(image.absoluteFilePath(), target)) {
            Logger::warn("Wallpapers: could not link " + image.absoluteFilePath().toStdString());
            return;
        }
    }
    result.linked += 1;
    const QFileInfo linkInfo(target);
    const QString thumbPath =
        linkInfo.absolutePath() + "/" + linkInfo.completeBaseName() + ".thumb";
    const QFileInfo thumb(thumbPath);
    if (thumb.exists() && thumb.size() > 0 && thumb.lastModified() >= image.lastModified()) {
        return;
    }
    QString error;
    const auto picture = WallpaperThumbnail::make(image.absoluteFilePath(), &error);
    if (!picture || !WallpaperThumbnail::write(*picture, thumbPath, &error)) {
        result.thumbnailsFailed += 1;
        Logger::warn("Wallpapers: no thumbnail for " + image.absoluteFilePath().toStdString() +
                     ": " + error.toStdString());
        return;
    }
    result.thumbnailsMade += 1;
}

} // namespace

std::vector<std::string> SystemWallpapers::defaultSources() {
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) {
        dirs = "/usr/local/share:/usr/share";
    }
    std::vector<std::string> sources;
    for (const QString& dir : dirs.split(':', Qt::SkipEmptyParts)) {
        for (const char* name : {"backgrounds", "wallpapers"}) {
            const QString path = QDir::cleanPath(dir + "/" + name);
            if (QFileInfo(path).isDir()) {
                sources.push_back(path.toStdString());
            }
        }
    }
    return sources;
}

SystemWallpapers::Result SystemWallpapers::fill(const std::string& root,
                                                const std::vector<std::string>& sources) {
    std::lock_guard lock(fillMutex());
    Result result;
    const QString rootPath = QDir::cleanPath(QString::fromStdString(root));
    if (!QDir().mkpath(rootPath)) {
        Logger::error("Wallpapers: could not create " + root);
        return result;
    }
    for (const std::string& source : sources) {
        const QDir sourceDir(QDir::cleanPath(QString::fromStdString(source)));
        if (!sourceDir.exists() || sourceDir.absolutePath() == rootPath) {
            continue;
        }
        QDirIterator it(sourceDir.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo image(it.next());
            if (!kImageSuffixes.contains(image.suffix().toLower())) {
                continue;
            }
            const QString relative = sourceDir.relativeFilePath(image.absoluteFilePath());
            const QStringList parts = relative.split('/', Qt::SkipEmptyParts);
            const bool hidden = std::any_of(parts.begin(), parts.end(),
                                            [](const QString& p) { return p.startsWith('.'); });
            if (hidden) {
                continue;
            }
            // The gallery pairs a ".thumb" with "jpg", "jpeg" or "png" in lower case.
            const QString folder = QFileInfo(relative).path();
            const QString name = image.completeBaseName() + "." + image.suffix().toLower();
            const QString target =
                parts.size() == 1 ? rootPath + "/" + capitalised(sourceDir.dirName()) + "/" + name
                                  : rootPath + "/" + folder + "/" + name;
            addImage(image, target, result);
        }
    }
    return result;
}

} // namespace qvncore
