#include "Extensions/ScreenshotExtension.h"

#include <QByteArray>

namespace ScreenshotExtension {

std::optional<QImage> toImage(const qvncore::Screenshot& screenshot) {
    if (const QImage* grabbed = screenshot.grabbedImage(); grabbed && !grabbed->isNull()) {
        return *grabbed;
    }
    const auto [bytes, size] = screenshot.bufferInfo();
    if (size < 1 || bytes == nullptr) {
        return std::nullopt;
    }
    const QByteArray data(reinterpret_cast<const char*>(bytes), size);
    QImage image = QImage::fromData(data);
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace ScreenshotExtension
