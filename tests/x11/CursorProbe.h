#pragma once

// The cursor the server shows at the pointer, as XFixes reads it back: what a person sees. For
// the X11 tests of the resize cursor of the panel edges.

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace quorvane::testing::x11 {

class CursorProbe {
public:
    CursorProbe();
    ~CursorProbe();
    CursorProbe(const CursorProbe&) = delete;
    CursorProbe& operator=(const CursorProbe&) = delete;

    // Width, height, hot spot and pixels of the cursor shown now; empty when XFixes answers
    // nothing.
    std::vector<uint32_t> image();

    // The image of a cursor-font glyph, shown on a window of the probe's own under the pointer
    // at (x, y) of the screen; the pointer stays there.
    std::vector<uint32_t> glyphImage(uint16_t glyph, int x, int y);

    // The glyphs of the cursor font that the panel edges show.
    static constexpr uint16_t kLeftRight = 108; // sb_h_double_arrow
    static constexpr uint16_t kUpDown = 116;    // sb_v_double_arrow

private:
    xcb_connection_t* connection_ = nullptr;
};

} // namespace quorvane::testing::x11
