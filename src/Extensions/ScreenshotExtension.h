#pragma once

#include "qvncore/Screenshot.h"

#include <QImage>

#include <optional>

namespace ScreenshotExtension {

// The screenshot decoded as an image; none when it holds no image or cannot be decoded.
std::optional<QImage> toImage(const qvncore::Screenshot& screenshot);

} // namespace ScreenshotExtension
