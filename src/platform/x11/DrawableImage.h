#pragma once

// Reading the pixels of a window or pixmap from the X server into a QImage: as they are, or
// scaled down by the server (the Render extension) so that only the pixels the caller shows
// cross the connection. Nothing off X11.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace platform::x11 {

// The Render picture formats a scaled read needs, found once per connection. Unusable (all 0)
// when the server has no Render 0.6 (picture transforms) or lacks one of the formats.
struct RenderFormats {
    uint32_t rgb24 = 0;
    uint32_t argb32 = 0;
    bool usable() const { return rgb24 != 0 && argb32 != 0; }
    static RenderFormats query(xcb_connection_t* connection);
};

// The drawable's pixels, size x depth (24 or 32) as the server has them; none for another
// depth, an empty size or a failed read. A depth-24 image comes back opaque.
std::optional<QImage> readDrawable(xcb_connection_t* connection, uint32_t drawable, QSize size,
                                   uint8_t depth);

// The drawable's pixels scaled down on the server to fit into `fitInto`, proportions kept (to
// the pixel), and read at that size. The image's device pixel ratio says how many of its pixels
// stand for one pixel of the drawable, so its device-independent size is the drawable's.
// `root` is any window of the screen (for the scratch pixmap). None when the formats are not
// usable or the server refuses; a drawable already within `fitInto` is read as it is.
std::optional<QImage> readDrawableScaled(xcb_connection_t* connection, uint32_t root,
                                         const RenderFormats& formats, uint32_t drawable,
                                         QSize size, uint8_t depth, QSize fitInto);

} // namespace platform::x11
