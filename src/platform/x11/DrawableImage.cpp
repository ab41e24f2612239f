#include "platform/x11/DrawableImage.h"

#include "platform/x11/XcbReply.h"

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::x11 {

namespace {

constexpr const char* kWho = "X11 desktop";

xcb_render_fixed_t fixed(double value) {
    return static_cast<xcb_render_fixed_t>(std::lround(value * 65536.0));
}

// Frees the scratch resources of a scaled read, whatever way it ends.
struct ScaledReadResources {
    xcb_connection_t* connection;
    xcb_render_picture_t from;
    xcb_render_picture_t into;
    xcb_pixmap_t pixels;
    ~ScaledReadResources() {
        xcb_render_free_picture(connection, from);
        xcb_render_free_picture(connection, into);
        xcb_free_pixmap(connection, pixels);
        xcb_flush(connection);
    }
};

} // namespace

RenderFormats RenderFormats::query(xcb_connection_t* connection) {
    RenderFormats formats;
    if (xcb_get_extension_data(connection, &xcb_render_id)->present == 0) {
        return formats;
    }
    // Transforms, which the scaling is, came with 0.6.
    const auto version =
        takeReply(connection, xcb_render_query_version_reply,
                  xcb_render_query_version(connection, 0, 11), kWho, "asking for Render", 0);
    if (!version || (version->major_version == 0 && version->minor_version < 6)) {
        return formats;
    }
    const auto reply =
        takeReply(connection, xcb_render_query_pict_formats_reply,
                  xcb_render_query_pict_formats(connection), kWho, "reading picture formats", 0);
    if (!reply) {
        return formats;
    }
    for (auto it = xcb_render_query_pict_formats_formats_iterator(reply.get()); it.rem > 0;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t& info = *it.data;
        const xcb_render_directformat_t& d = info.direct;
        if (info.type != XCB_RENDER_PICT_TYPE_DIRECT || d.red_shift != 16 || d.red_mask != 0xff ||
            d.green_shift != 8 || d.green_mask != 0xff || d.blue_shift != 0 ||
            d.blue_mask != 0xff) {
            continue;
        }
        if (info.depth == 24 && d.alpha_mask == 0) {
            formats.rgb24 = info.id;
        } else if (info.depth == 32 && d.alpha_shift == 24 && d.alpha_mask == 0xff) {
            formats.argb32 = info.id;
        }
    }
    if (!formats.usable()) {
        formats = RenderFormats();
    }
    return formats;
}

std::optional<QImage> readDrawable(xcb_connection_t* connection, uint32_t drawable, QSize size,
                                   uint8_t depth) {
    const int width = size.width();
    const int height = size.height();
    if (width <= 0 || height <= 0 || (depth != 24 && depth != 32)) {
        return std::nullopt;
    }
    const auto image =
        takeReply(connection, xcb_get_image_reply,
                  xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0,
                                static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
                  kWho, "reading an image", drawable);
    if (!image || xcb_get_image_data_length(image.get()) < width * height * 4) {
        return std::nullopt;
    }
    // A depth-32 drawable carries alpha; a depth-24 one leaves the fourth byte undefined (often
    // 0), while Qt copies RGB32 pixels as they are and reads that byte as opaque alpha: set it,
    // or a translucent window drawing the image shows it blended.
    QImage result = QImage(xcb_get_image_data(image.get()), width, height, width * 4,
                           depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
                        .copy();
    if (depth == 24) {
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < width; ++x) {
                line[x] |= 0xff000000u;
            }
        }
    }
    return result;
}

std::optional<QImage> readDrawableScaled(xcb_connection_t* connection, uint32_t root,
                                         const RenderFormats& formats, uint32_t drawable,
                                         QSize size, uint8_t depth, QSize fitInto) {
    if (size.isEmpty() || fitInto.isEmpty()) {
        return std::nullopt;
    }
    const double scale =
        std::min(double(fitInto.width()) / size.width(), double(fitInto.height()) / size.height());
    if (scale >= 1) {
        return readDrawable(connection, drawable, size, depth);
    }
    const xcb_render_pictformat_t sourceFormat =
        depth == 32 ? formats.argb32 : (depth == 24 ? formats.rgb24 : 0);
    if (!formats.usable() || sourceFormat == 0) {
        return std::nullopt;
    }
    const QSize target(std::max(1, static_cast<int>(std::lround(size.width() * scale))),
                       std::max(1, static_cast<int>(std::lround(size.height() * scale))));

    ScaledReadResources scratch{connection, xcb_generate_id(connection),
                                xcb_generate_id(connection), xcb_generate_id(connection)};
    // A window's children (the client inside a frame) are part of its picture.
    const uint32_t inferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    const xcb_void_cookie_t source = xcb_render_create_picture_checked(
        connection, scratch.from, drawable, sourceFormat, XCB_RENDER_CP_SUBWINDOW_MODE, &inferiors);
    // The transform maps each target pixel back onto the source; bilinear filtering blends the
    // source pixels around it.
    xcb_render_transform_t transform{};
    transform.matrix11 = fixed(double(size.width()) / target.width());
    transform.matrix22 = fixed(double(size.height()) / target.height());
    transform.matrix33 = fixed(1);
    xcb_render_set_picture_transform(connection, scratch.from, transform);
    const char filter[] = "bilinear";
    xcb_render_set_picture_filter(connection, scratch.from, std::strlen(filter), filter, 0,
                                  nullptr);
    xcb_create_pixmap(connection, 32, scratch.pixels, root, static_cast<uint16_t>(target.width()),
                      static_cast<uint16_t>(target.height()));
    xcb_render_create_picture(connection, scratch.into, scratch.pixels, formats.argb32, 0, nullptr);
    const xcb_void_cookie_t composite = xcb_render_composite_checked(
        connection, XCB_RENDER_PICT_OP_SRC, scratch.from, XCB_NONE, scratch.into, 0, 0, 0, 0, 0, 0,
        static_cast<uint16_t>(target.width()), static_cast<uint16_t>(target.height()));
    std::optional<QImage> image = readDrawable(connection, scratch.pixels, target, 32);
    // The read's reply came after both: checking them waits for nothing more.
    const bool sourceDone = checkRequest(connection, source, kWho, "making a picture", drawable);
    const bool compositeDone =
        checkRequest(connection, composite, kWho, "scaling a picture", drawable);
    if (!sourceDone || !compositeDone || !image) {
        return std::nullopt;
    }
    image->setDevicePixelRatio(double(target.width()) / size.width());
    return image;
}

} // namespace platform::x11
