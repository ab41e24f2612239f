#include "qvncore/WallpaperThumbnail.h"

#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace qvncore {

namespace {

int scaledSide(int side, double scale) {
    return std::max(1, static_cast<int>(std::lround(side * scale)));
}

QImage readAt(QImageReader& reader, QSize size) {
    reader.setAllocationLimit(WallpaperThumbnail::kAllocationLimitMegabytes);
    if (size.isValid()) {
        reader.setScaledSize(size);
    }
    QImage image = reader.read();
    if (!image.isNull() && size.isValid() && image.size() != size) {
        // Handlers that ignore the scaled size (PNG among them) give the full picture.
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace

QSize WallpaperThumbnail::thumbnailSize(QSize source) {
    if (source.isEmpty()) {
        return {};
    }
    const double scale = std::min(static_cast<double>(kMaxWidth) / source.width(),
                                  static_cast<double>(kMaxHeight) / source.height());
    return {scaledSide(source.width(), scale), scaledSide(source.height(), scale)};
}

QImage WallpaperThumbnail::decodeScaled(const QString& path, QSize size) {
    QImageReader reader(path);
    return readAt(reader, size);
}

QImage WallpaperThumbnail::decodeFitting(const QString& path, QSize bound) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (source.isEmpty()) {
        return readAt(reader, {});
    }
    return readAt(reader, source.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
}

std::optional<QImage> WallpaperThumbnail::make(const QString& path, QString* error) {
    QImageReader reader(path);
    const QSize source = reader.size();
    const QSize size = thumbnailSize(source);
    if (!size.isValid()) {
        if (error) {
            *error = reader.errorString();
        }
        return std::nullopt;
    }
    QImage image = readAt(reader, size);
    if (image.isNull()) {
        if (error) {
            *error = reader.errorString();
        }
        return std::nullopt;
    }
    return image;
}

bool WallpaperThumbnail::write(const QImage& image, const QString& path, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(kJpegQuality);
    // JPEG has no alpha: transparent parts become white rather than black.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    if (!writer.write(opaque)) {
        if (error) {
            *error = writer.errorString();
        }
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

} // namespace qvncore
