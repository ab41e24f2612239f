#include "support/X11ScreenCapture.h"

#include <QDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace quorvane::testing::x11 {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

const xcb_visualtype_t* visualOf(const xcb_screen_t& screen) {
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem != 0;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem != 0;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen.root_visual) {
                return visuals.data;
            }
        }
    }
    return nullptr;
}

const xcb_format_t* pixmapFormatOf(const xcb_setup_t& setup, uint8_t depth) {
    for (auto formats = xcb_setup_pixmap_formats_iterator(&setup); formats.rem != 0;
         xcb_format_next(&formats)) {
        if (formats.data->depth == depth) {
            return formats.data;
        }
    }
    return nullptr;
}

// One colour channel of a pixel, as the visual's mask places it, scaled to 0..255 (a 16-bit
// screen keeps 5 or 6 bits of a channel).
struct Channel {
    explicit Channel(uint32_t mask)
        : mask(mask)
        , shift(mask == 0 ? 0 : std::countr_zero(mask))
        , most(mask >> shift) {}
    int operator()(uint32_t value) const {
        return most == 0 ? 0 : static_cast<int>(uint64_t((value & mask) >> shift) * 255 / most);
    }
    uint32_t mask;
    int shift;
    uint32_t most;
};

// A Z-pixmap image of the server, rows padded to the format's scanline pad, pixels in the
// server's byte order, as 0xffRRGGBB: what a PNG of the screen reads back as.
QImage toImage(const uint8_t* data, int length, int width, int height, const xcb_format_t& format,
               bool mostSignificantFirst, const xcb_visualtype_t& visual) {
    const int bits = format.bits_per_pixel;
    const int pad = format.scanline_pad;
    if (bits % 8 != 0 || bits < 16 || bits > 32 || pad == 0) {
        return {};
    }
    const int bytes = bits / 8;
    const int stride = (width * bits + pad - 1) / pad * pad / 8;
    if (length < stride * height) {
        return {};
    }
    QImage image(width, height, QImage::Format_RGB32);
    // The usual screen (24 or 32 bits deep, four bytes a pixel, 0x..RRGGBB in this machine's
    // order) is the image already but for the byte Qt reads as alpha.
    const bool native = bits == 32 && visual.red_mask == 0xff0000 && visual.green_mask == 0xff00 &&
                        visual.blue_mask == 0xff &&
                        mostSignificantFirst == (Q_BYTE_ORDER == Q_BIG_ENDIAN);
    const Channel red(visual.red_mask);
    const Channel green(visual.green_mask);
    const Channel blue(visual.blue_mask);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = data + static_cast<ptrdiff_t>(y) * stride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (native) {
            std::memcpy(out, row, static_cast<size_t>(width) * 4);
            for (int x = 0; x < width; ++x) {
                out[x] |= 0xff000000u;
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = row + x * bytes;
            uint32_t value = 0;
            for (int i = 0; i < bytes; ++i) {
                value |= uint32_t(pixel[i]) << (8 * (mostSignificantFirst ? bytes - 1 - i : i));
            }
            out[x] = qRgb(red(value), green(value), blue(value));
        }
    }
    return image;
}

bool savePicture(const QImage& picture, const std::string& name) {
    QDir().mkpath(QUORVANE_SCREENSHOT_DIR);
    const QString path =
        QString(QUORVANE_SCREENSHOT_DIR) + "/" + QString::fromStdString(name) + ".png";
    if (!picture.save(path, "PNG")) {
        ADD_FAILURE() << "screenshot " << name << ": cannot write " << path.toStdString();
        return false;
    }
    return true;
}

} // namespace

QImage grabScreen(const std::optional<Rect>& area, const std::string& display) {
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    QImage image;
    if (xcb_connection_has_error(connection) == 0) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        auto screens = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber && screens.rem != 0; ++i) {
            xcb_screen_next(&screens);
        }
        const xcb_screen_t& screen = *screens.data;
        const Rect read =
            area.value_or(Rect{0, 0, screen.width_in_pixels, screen.height_in_pixels});
        const std::unique_ptr<xcb_get_image_reply_t, FreeReply> reply(xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root,
                          static_cast<int16_t>(read.x), static_cast<int16_t>(read.y),
                          static_cast<uint16_t>(read.width), static_cast<uint16_t>(read.height),
                          ~0u),
            nullptr));
        const xcb_visualtype_t* visual = visualOf(screen);
        const xcb_format_t* format = reply ? pixmapFormatOf(*setup, reply->depth) : nullptr;
        if (reply && visual != nullptr && format != nullptr &&
            visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
            image = toImage(xcb_get_image_data(reply.get()), xcb_get_image_data_length(reply.get()),
                            read.width, read.height, *format,
                            setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST, *visual);
        }
    }
    xcb_disconnect(connection);
    return image;
}

QImage saveScreenshot(const std::string& name, const std::string& display) {
    // The compositor paints a moment after the change a test made, and the server answers at
    // once: the picture is one the screen kept for a fifth of a second, or the last one when it
    // kept changing for three seconds (a blinking cursor, a movie).
    QImage screen = grabScreen(std::nullopt, display);
    QElapsedTimer sinceRead;
    sinceRead.start();
    waitUntil(
        [&] {
            if (sinceRead.elapsed() < 200) {
                return false;
            }
            sinceRead.start();
            QImage again = grabScreen(std::nullopt, display);
            const bool still = !again.isNull() && again == screen;
            screen = std::move(again);
            return still;
        },
        3s);
    if (screen.isNull()) {
        ADD_FAILURE() << "screenshot " << name << ": the screen could not be read";
        return {};
    }
    return savePicture(screen, name) ? screen : QImage();
}

ScreenWatch::ScreenWatch(std::string name, std::string display)
    : name_(std::move(name))
    , display_(std::move(display)) {}

ScreenWatch::~ScreenWatch() {
    if (picture_.isNull()) {
        ADD_FAILURE() << "screenshot " << name_ << ": the screen could not be read";
        return;
    }
    savePicture(picture_, name_);
}

bool ScreenWatch::take() {
    if (sinceTaken_.isValid() && sinceTaken_.elapsed() < 250) {
        return false;
    }
    sinceTaken_.start();
    picture_ = grabScreen(std::nullopt, display_);
    return !picture_.isNull();
}

} // namespace quorvane::testing::x11
