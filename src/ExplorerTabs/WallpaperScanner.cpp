#include "ExplorerTabs/WallpaperScanner.h"

#include "qvncore/Logger.h"

#include <QStringList>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace WallpaperScanner {

namespace {

const QString kThumbSuffix = QStringLiteral(".thumb");
const QStringList kImageExtensions = {"jpg", "jpeg", "png"};

fs::path toPath(const QString& path) {
    return fs::path(path.toStdString());
}

QString fromPath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

bool existsAt(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// A file name that is not UTF-8 has no text of its own: as a QString it would name another file
// (or none), so a card could show another picture and a copy could land on another file.
bool hasUnicodeName(const fs::path& path) {
    const std::string name = path.filename().string();
    if (QString::fromStdString(name).toStdString() == name) {
        return true;
    }
    qvncore::Logger::warn("Skipping a wallpaper whose file name is not UTF-8: " +
                          QString::fromStdString(name).toStdString());
    return false;
}

QString withoutTrailingSeparators(QString path) {
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);
    }
    return path;
}

} // namespace

bool validateDirectory(const QString& path) {
    std::error_code error;
    const fs::file_status status = fs::status(toPath(path), error);
    if (!fs::exists(status)) {
        qvncore::Logger::warn("Wallpaper directory does not exist: " + path.toStdString());
        return false;
    }
    if (!fs::is_directory(status)) {
        qvncore::Logger::error("Wallpaper path is not a directory: " + path.toStdString());
        return false;
    }
    return true;
}

std::optional<WallpaperItem> processFile(const QString& filePath, const QString& root,
                                         bool isRegularFile) {
    if (!isRegularFile) {
        return std::nullopt;
    }
    const int slash = filePath.lastIndexOf('/');
    const QString fileName = filePath.mid(slash + 1);
    if (!fileName.endsWith(kThumbSuffix, Qt::CaseSensitive)) {
        return std::nullopt;
    }
    // Only the leading root is taken off, so a root given with a trailing separator, or one
    // whose name comes again deeper in the tree, still yields the first folder below it.
    const QString base = withoutTrailingSeparators(root);
    const QString prefix = base.endsWith('/') ? base : base + '/';
    if (!filePath.startsWith(prefix)) {
        return std::nullopt;
    }
    const QStringList pieces = filePath.mid(prefix.size()).split('/', Qt::SkipEmptyParts);
    if (pieces.size() < 2) {
        return std::nullopt;
    }
    const QString baseName = fileName.left(fileName.size() - kThumbSuffix.size());
    const QString folder = filePath.left(slash);
    for (const QString& extension : kImageExtensions) {
        const QString candidate = folder + '/' + baseName + '.' + extension;
        if (existsAt(toPath(candidate))) {
            return WallpaperItem(filePath, candidate, pieces.front(), false);
        }
    }
    return std::nullopt;
}

std::vector<WallpaperItem> scanWallpaperDirectory(const QString& root) {
    std::vector<WallpaperItem> items;
    if (!validateDirectory(root)) {
        return items;
    }
    const QString base = withoutTrailingSeparators(root);
    // Depth first, one open folder per level, rather than a recursive iterator: that one ends
    // the whole walk at the first folder it cannot open, and every folder after it is missing.
    std::vector<fs::directory_iterator> open;
    std::error_code error;
    open.emplace_back(toPath(base), error);
    if (error) {
        qvncore::Logger::error("Failed to create enumerator for: " + root.toStdString());
        return items;
    }
    const fs::directory_iterator end;
    while (!open.empty()) {
        fs::directory_iterator& it = open.back();
        if (it == end) {
            open.pop_back();
            continue;
        }
        const fs::directory_entry entry = *it;
        it.increment(error);
        if (error) {
            // The iterator is at its end now: the rest of that one folder is lost, not the walk.
            qvncore::Logger::warn("Stopped reading the wallpaper folder " +
                                  entry.path().parent_path().string() +
                                  " early: " + error.message());
            error.clear();
        }
        const fs::path& path = entry.path();
        if (path.filename().string().starts_with('.') || !hasUnicodeName(path)) {
            continue;
        }
        std::error_code statusError;
        // The type comes with the directory listing; links are not followed.
        const bool link = entry.is_symlink(statusError);
        if (!link && entry.is_directory(statusError) && !statusError) {
            fs::directory_iterator inner(path, error);
            if (error) {
                qvncore::Logger::warn("Skipping the unreadable wallpaper folder " + path.string() +
                                      ": " + error.message());
                error.clear();
                continue;
            }
            open.push_back(std::move(inner));
            continue;
        }
        const bool regular = !link && entry.is_regular_file(statusError) && !statusError;
        if (auto item = processFile(fromPath(path), base, regular)) {
            items.push_back(std::move(*item));
        }
    }
    qvncore::Logger::info("Found " + std::to_string(items.size()) + " wallpapers");
    return items;
}

std::vector<WallpaperItem> scanMyWallpapers(const QString& folder, const QString& category) {
    std::vector<WallpaperItem> items;
    if (!validateDirectory(folder)) {
        return items;
    }
    std::error_code error;
    fs::directory_iterator it(toPath(folder), error);
    if (error) {
        qvncore::Logger::error("Failed to list mywallpapers directory: " + folder.toStdString());
        return items;
    }
    const QString base = withoutTrailingSeparators(folder);
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            break;
        }
        const QString name = QString::fromStdString(it->path().filename().string());
        const int dot = name.lastIndexOf('.');
        if (dot < 0 || !kImageExtensions.contains(name.mid(dot + 1).toLower()) ||
            !hasUnicodeName(it->path())) {
            continue;
        }
        const QString entry = base + '/' + name;
        const QString candidate = base + '/' + name.left(dot) + kThumbSuffix;
        const QString thumbnail = existsAt(toPath(candidate)) ? candidate : entry;
        items.emplace_back(thumbnail, entry, category, false);
    }
    qvncore::Logger::info("Found " + std::to_string(items.size()) + " user wallpapers");
    return items;
}

} // namespace WallpaperScanner
