#include "qvncore/Screenshot.h"

#include "platform/Desktop.h"
#include "platform/NumericConversion.h"
#include "platform/WindowList.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace qvncore {

namespace {

// Large enough for any real window, small enough that a bogus frame cannot exhaust memory.
constexpr int kMaxSide = 8192;

// The desktop backends give no pixels of other programs' windows, so a window is drawn as what
// identifies it: a plain colour (steady per window number) with its title.
QImage renderWindow(const platform::CGWindowInfo& info) {
    const int width = std::clamp(platform::saturatingInt32(info.bounds.size.width), 1, kMaxSide);
    const int height = std::clamp(platform::saturatingInt32(info.bounds.size.height), 1, kMaxSide);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const QColor fill = QColor::fromHsv(static_cast<int>((info.number * 47u) % 360u), 90, 200);
    image.fill(fill);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawText(QRect(8, 8, std::max(width - 16, 1), std::max(height - 16, 1)),
                     Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap,
                     QString::fromStdString(info.name));
    return image;
}

} // namespace

bool Screenshot::grabWindow(uint32_t windowNumber) {
    encoded_.clear();
    platform::DesktopBackend& desktop = platform::Desktop::backend();
    if (!desktop.isScreenRecordingAllowed()) {
        return false;
    }
    const auto windows = platform::CGWindowListCopyWindowInfo(platform::CGWindowListOption::all,
                                                              platform::kCGNullWindowID);
    if (!windows) {
        return false;
    }
    auto it = std::find_if(windows->begin(), windows->end(),
                           [&](const auto& info) { return info.number == windowNumber; });
    if (it == windows->end()) {
        return false;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!renderWindow(*it).save(&buffer, "PNG")) {
        return false;
    }
    encoded_.assign(bytes.begin(), bytes.end());
    return true;
}

std::pair<const unsigned char*, int32_t> Screenshot::bufferInfo() const {
    if (encoded_.empty()) {
        return {nullptr, 0};
    }
    return {encoded_.data(), static_cast<int32_t>(encoded_.size())};
}

} // namespace qvncore
