#include "NativeDesktopLayer/CALayer/TrayIcons.h"

#include <algorithm>
#include <cmath>

namespace {

// Icons come and go with the applications: past this many the kept ones are made afresh rather
// than kept for good.
constexpr size_t kKeptIcons = 512;

} // namespace

QImage TrayIcons::fitted(const QImage& icon, platform::CGSize slot, qreal devicePixelRatio) {
    if (icon.isNull()) {
        return icon;
    }
    if (slot != slot_ || devicePixelRatio != devicePixelRatio_) {
        slot_ = slot;
        devicePixelRatio_ = devicePixelRatio;
        fitted_.clear();
    }
    if (const auto found = fitted_.find(icon.cacheKey()); found != fitted_.end()) {
        return found->second;
    }
    if (fitted_.size() >= kKeptIcons) {
        fitted_.clear();
    }
    const QSizeF size = icon.deviceIndependentSize();
    const double scale = std::min({1.0, slot.width / size.width(), slot.height / size.height()});
    const QSize pixels(
        std::max(1, static_cast<int>(std::lround(size.width() * scale * devicePixelRatio))),
        std::max(1, static_cast<int>(std::lround(size.height() * scale * devicePixelRatio))));
    QImage scaled = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (scaled.size() != pixels) {
        scaled = scaled.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    scaled.setDevicePixelRatio(devicePixelRatio);
    fitted_.emplace(icon.cacheKey(), scaled);
    return scaled;
}
