#pragma once

// The small preview of a wallpaper (a ".thumb" file beside the image): the image scaled so that
// it fits 320 by 200 with one side touching that bound, encoded as JPEG at quality 80.
//
// Decoding asks the image reader for the final size, so a JPEG is decoded at a fraction of its
// size and no full-size picture is ever held. Any thread; nothing here touches shared state.

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace qvncore {

struct WallpaperThumbnail {
    static constexpr int kMaxWidth = 320;
    static constexpr int kMaxHeight = 200;
    static constexpr int kJpegQuality = 80;
    // The most a decode may allocate, in megabytes: a damaged or hostile file that claims a
    // gigantic size fails instead of exhausting memory.
    static constexpr int kAllocationLimitMegabytes = 256;

    // The thumbnail's size for an image of `source` size: s = min(320 / w, 200 / h), applied to
    // both sides (images smaller than the bound are enlarged). Invalid for an empty size.
    static QSize thumbnailSize(QSize source);

    // The image at `path` decoded straight at `size` (scaled decoding); a null image when the
    // file cannot be read or decoded.
    static QImage decodeScaled(const QString& path, QSize size);
    // The image at `path` decoded to fit inside `bound` with its aspect kept.
    static QImage decodeFitting(const QString& path, QSize bound);

    // The thumbnail of the image at `path`; none when it cannot be decoded (`error` says why).
    static std::optional<QImage> make(const QString& path, QString* error = nullptr);

    // Writes `image` as JPEG to `path` through a temporary file that replaces it only when
    // complete. False (and `error`) when it could not be written.
    static bool write(const QImage& image, const QString& path, QString* error = nullptr);
};

} // namespace qvncore
