/*
 * Reads the displayed cursor back from the X server as a flat vector, over a connection held for
 * the object's lifetime. A reference glyph is put on a temporary window under the pointer and read
 * through the same path, so both results share one layout and compare directly.
 */
#include "x11/CursorProbe.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>

namespace quorvane::testing::x11 {

CursorProbe::CursorProbe() {
    connection_ = xcb_connect(nullptr, nullptr);
    // XFixes wants the version negotiated before its other requests.
    std::free(xcb_xfixes_query_version_reply(connection_,
                                             xcb_xfixes_query_version(connection_, 4, 0), nullptr));
}

CursorProbe::~CursorProbe() {
    xcb_disconnect(connection_);
}

std::vector<uint32_t> CursorProbe::image() {
    xcb_xfixes_get_cursor_image_reply_t* reply = xcb_xfixes_get_cursor_image_reply(
        connection_, xcb_xfixes_get_cursor_image(connection_), nullptr);
    if (!reply) {
        return {};
    }
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply);
    // Four header values come first, so a 16x16 cursor gives 4 + 256 = 260 entries.
    std::vector<uint32_t> result{reply->width, reply->height, reply->xhot, reply->yhot};
    result.insert(result.end(), pixels,
                  pixels + xcb_xfixes_get_cursor_image_cursor_image_length(reply));
    std::free(reply);
    return result;
}

std::vector<uint32_t> CursorProbe::glyphImage(uint16_t glyph, int x, int y) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_font_t font = xcb_generate_id(connection_);
    xcb_open_font(connection_, font, 6, "cursor");
    const xcb_cursor_t cursor = xcb_generate_id(connection_);
    // In the cursor font each shape's mask is the next glyph: 108 is masked by 109. Black on
    // white.
    xcb_create_glyph_cursor(connection_, cursor, font, font, glyph, glyph + 1, 0, 0, 0, 0xffff,
                            0xffff, 0xffff);
    const xcb_window_t window = xcb_generate_id(connection_);
    // Values follow the ascending order of the mask bits; override-redirect keeps the window
    // manager out.
    const uint32_t values[] = {1, cursor};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x - 20),
                      int16_t(y - 20), 40, 40, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_CURSOR, values);
    xcb_map_window(connection_, window);
    xcb_warp_pointer(connection_, XCB_NONE, screen->root, 0, 0, 0, 0, int16_t(x), int16_t(y));
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    std::vector<uint32_t> result = image();
    xcb_destroy_window(connection_, window);
    xcb_free_cursor(connection_, cursor);
    xcb_close_font(connection_, font);
    // Nothing below waits for a reply, so the buffered cleanup must be pushed out here.
    xcb_flush(connection_);
    return result;
}

} // namespace quorvane::testing::x11
