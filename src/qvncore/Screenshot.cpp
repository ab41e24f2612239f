#include "qvncore/Screenshot.h"

#include "platform/Desktop.h"
#include "platform/NumericConversion.h"
#include "platform/WindowList.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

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

std::vector<unsigned char> encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Light compression: the images are flat colour, and a save waits for the encoding.
    if (!image.save(&buffer, "PNG", 80)) {
        return {};
    }
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

} // namespace

Screenshot Screenshot::fromEncoded(std::vector<unsigned char> encoded) {
    Screenshot screenshot;
    if (!encoded.empty()) {
        screenshot.data_ = std::make_shared<Data>();
        screenshot.data_->bytes = std::move(encoded);
    }
    return screenshot;
}

void Screenshot::setImage(QImage image) {
    data_ = std::make_shared<Data>();
    data_->image = std::make_shared<const QImage>(std::move(image));
}

const QImage* Screenshot::grabbedImage() const {
    return data_ && data_->image ? data_->image.get() : nullptr;
}

const Screenshot::Data* Screenshot::encodedData() const {
    if (!data_) {
        return nullptr;
    }
    Data& data = *data_;
    std::call_once(data.encodeOnce, [&data] {
        if (data.image && data.bytes.empty()) {
            data.bytes = encodePng(*data.image);
        }
    });
    return &data;
}

bool Screenshot::grab() {
    data_.reset();
    platform::DesktopBackend& desktop = platform::Desktop::backend();
    if (!desktop.isScreenRecordingAllowed()) {
        return false;
    }
    const auto screen = desktop.mainScreen();
    if (!screen) {
        return false;
    }
    const double screenWidth = screen->frame.size.width;
    const double screenHeight = screen->frame.size.height;
    if (!(screenWidth >= 1) || !(screenHeight >= 1)) {
        return false;
    }
    const double scale = std::min(1.0, kMaxDesktopWidth / screenWidth);
    const int width = std::clamp(static_cast<int>(screenWidth * scale), 1, kMaxSide);
    const int height = std::clamp(static_cast<int>(screenHeight * scale), 1, kMaxSide);
    QImage image(width, height, QImage::Format_RGB32);
    // The wallpaper behind the windows where the desktop has one; a plain dark ground otherwise.
    image.fill(QColor(38, 40, 46));
    if (auto background = desktop.desktopBackgroundImage(QSize(width, height));
        background && !background->isNull()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, width, height), *background);
    }

    const auto windows = platform::CGWindowListCopyWindowInfo(
        platform::CGWindowListOption::onScreenOnly, platform::kCGNullWindowID);
    if (windows) {
        // The program's own windows are left out: the desktop layer covers the whole screen.
        const auto self = static_cast<int32_t>(QCoreApplication::applicationPid());
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(scale, scale);
        // The list is front to back; painting back to front leaves the front window on top.
        for (auto it = windows->rbegin(); it != windows->rend(); ++it) {
            const auto& bounds = it->bounds;
            if (!(bounds.size.width >= 1) || !(bounds.size.height >= 1) || it->ownerPID == self) {
                continue;
            }
            const QRectF target(bounds.origin.x, bounds.origin.y, bounds.size.width,
                                bounds.size.height);
            // The window's own pixels, fetched at about the size they are drawn; a schematic
            // only where the desktop cannot give them.
            const QSize fit(std::max(1, static_cast<int>(std::ceil(target.width() * scale))),
                            std::max(1, static_cast<int>(std::ceil(target.height() * scale))));
            auto pixels = desktop.windowImage(it->number, fit);
            if (pixels && !pixels->isNull()) {
                painter.drawImage(target, *pixels);
            } else {
                painter.drawImage(target.topLeft(), renderWindow(*it));
            }
        }
    }
    // Encoded on first use of the bytes, by whichever thread asks first: the screens that only
    // show the capture take that off the main thread.
    setImage(std::move(image));
    return true;
}

bool Screenshot::grabWindow(uint32_t windowNumber, QSize fitInto) {
    data_.reset();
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
    std::optional<QImage> pixels = desktop.windowImage(windowNumber, fitInto);
    if (!pixels || pixels->isNull()) {
        pixels = renderWindow(*it);
    }
    setImage(std::move(*pixels));
    return true;
}

std::pair<const unsigned char*, int32_t> Screenshot::bufferInfo() const {
    const Data* data = encodedData();
    if (!data || data->bytes.empty()) {
        return {nullptr, 0};
    }
    return {data->bytes.data(), static_cast<int32_t>(data->bytes.size())};
}

const std::vector<unsigned char>& Screenshot::encoded() const {
    static const std::vector<unsigned char> none;
    const Data* data = encodedData();
    return data ? data->bytes : none;
}

} // namespace qvncore
