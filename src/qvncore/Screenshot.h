#pragma once

// An encoded (PNG) image of one window, taken from the desktop the program runs on.

#include <cstdint>
#include <utility>
#include <vector>

namespace qvncore {

class Screenshot {
public:
    Screenshot() = default;

    // Replaces the image with one of that window. False, leaving no image, when the window is
    // not listed or the screen may not be recorded.
    bool grabWindow(uint32_t windowNumber);

    // The encoded bytes and their count; a count below 1 means no image.
    std::pair<const unsigned char*, int32_t> bufferInfo() const;

private:
    std::vector<unsigned char> encoded_;
};

} // namespace qvncore
