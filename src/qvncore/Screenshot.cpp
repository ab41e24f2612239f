#include "qvncore/Screenshot.h"

#include "platform/Desktop.h"
#include "platform/NumericConversion.h"
#include "platform/WindowList.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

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

// The makeup of a desktop picture: its size and background first, then per window drawn, back to
// front, its number, frame (four doubles' bits) and the key of its pixels.
constexpr size_t kMakeupHead = 3;
constexpr size_t kMakeupPerWindow = 6;

struct MakeupWindow {
    int64_t number;
    QRectF frame;
    int64_t pixels;
    bool operator==(const MakeupWindow&) const = default;
};

std::vector<MakeupWindow> makeupWindows(const std::vector<int64_t>& makeup) {
    std::vector<MakeupWindow> windows;
    for (size_t i = kMakeupHead; i + kMakeupPerWindow <= makeup.size(); i += kMakeupPerWindow) {
        windows.push_back(
            {makeup[i],
             QRectF(std::bit_cast<double>(makeup[i + 1]), std::bit_cast<double>(makeup[i + 2]),
                    std::bit_cast<double>(makeup[i + 3]), std::bit_cast<double>(makeup[i + 4])),
             makeup[i + 5]});
    }
    return windows;
}

// A window's frame on the picture, widened by the pixel its smooth scaling may touch.
QRect pictureRect(const QRectF& frame, double scale) {
    return QRectF(frame.x() * scale, frame.y() * scale, frame.width() * scale,
                  frame.height() * scale)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

// Where the picture of `now` differs from that of `before`: the frames (old and new) of the
// windows opened, closed, moved, resized or drawn into. None when all of it must be painted: a
// new size or background, or windows restacked among themselves.
std::optional<QRegion> changedRegion(const std::vector<int64_t>& before,
                                     const std::vector<int64_t>& now, double scale) {
    if (before.size() < kMakeupHead || now.size() < kMakeupHead ||
        !std::equal(before.begin(), before.begin() + kMakeupHead, now.begin())) {
        return std::nullopt;
    }
    const auto was = makeupWindows(before);
    const auto is = makeupWindows(now);
    auto find = [](const std::vector<MakeupWindow>& windows, int64_t number) {
        return std::find_if(windows.begin(), windows.end(),
                            [number](const MakeupWindow& w) { return w.number == number; });
    };
    std::vector<int64_t> orderWas;
    std::vector<int64_t> orderIs;
    QRegion region;
    for (const MakeupWindow& window : was) {
        const auto current = find(is, window.number);
        if (current == is.end()) {
            region += pictureRect(window.frame, scale);
            continue;
        }
        orderWas.push_back(window.number);
        if (!(*current == window)) {
            region += pictureRect(window.frame, scale);
            region += pictureRect(current->frame, scale);
        }
    }
    for (const MakeupWindow& window : is) {
        if (find(was, window.number) == was.end()) {
            region += pictureRect(window.frame, scale);
        } else {
            orderIs.push_back(window.number);
        }
    }
    if (orderWas != orderIs) {
        return std::nullopt;
    }
    return region;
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

Screenshot::LastDesktop& Screenshot::lastDesktop() {
    static LastDesktop last;
    return last;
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

    // What the picture is made of, gathered before anything is painted.
    std::vector<int64_t> makeup{width, height};
    auto background = desktop.desktopBackgroundImage(QSize(width, height));
    if (background && background->isNull()) {
        background.reset();
    }
    makeup.push_back(background ? background->cacheKey() : 0);
    struct Part {
        QRectF target;
        std::optional<QImage> pixels;
        const platform::CGWindowInfo* info;
    };
    std::vector<Part> parts;
    const auto windows = platform::CGWindowListCopyWindowInfo(
        platform::CGWindowListOption::onScreenOnly, platform::kCGNullWindowID);
    if (windows) {
        // The program's own windows are left out: the desktop layer covers the whole screen.
        const auto self = static_cast<int32_t>(QCoreApplication::applicationPid());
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
            if (pixels && pixels->isNull()) {
                pixels.reset();
            }
            makeup.insert(
                makeup.end(),
                {it->number, std::bit_cast<int64_t>(target.x()), std::bit_cast<int64_t>(target.y()),
                 std::bit_cast<int64_t>(target.width()), std::bit_cast<int64_t>(target.height()),
                 pixels ? pixels->cacheKey()
                        : static_cast<int64_t>(std::hash<std::string>{}(it->name))});
            parts.push_back({target, std::move(pixels), &*it});
        }
    }
    // The same makeup as the last grab: the same picture, already painted (and encoded once
    // it was asked for). Otherwise only what changed since is painted anew, over a copy of it.
    LastDesktop& last = lastDesktop();
    std::shared_ptr<const QImage> earlier;
    QRegion changed(0, 0, width, height);
    {
        const std::lock_guard lock(last.mutex);
        if (auto same = last.data.lock(); same && same->image) {
            if (last.makeup == makeup) {
                data_ = std::move(same);
                return true;
            }
            if (const auto region = changedRegion(last.makeup, makeup, scale)) {
                earlier = same->image;
                changed = *region;
            }
        }
    }

    QImage image = earlier ? *earlier : QImage(width, height, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        painter.setClipRegion(changed);
        // The wallpaper behind the windows where the desktop has one; a plain dark ground
        // otherwise.
        painter.fillRect(QRect(0, 0, width, height), QColor(38, 40, 46));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (background) {
            painter.drawImage(QRect(0, 0, width, height), *background);
        }
        painter.scale(scale, scale);
        for (const Part& part : parts) {
            if (!changed.intersects(pictureRect(part.target, scale))) {
                continue;
            }
            if (part.pixels) {
                painter.drawImage(part.target, *part.pixels);
            } else {
                painter.drawImage(part.target.topLeft(), renderWindow(*part.info));
            }
        }
    }
    // Encoded on first use of the bytes, by whichever thread asks first: the screens that only
    // show the capture take that off the main thread.
    setImage(std::move(image));
    const std::lock_guard lock(last.mutex);
    last.makeup = std::move(makeup);
    last.data = data_;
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
