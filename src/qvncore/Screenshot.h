#pragma once

// An encoded (PNG) image of one window or of the whole desktop, taken from the desktop the
// program runs on.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qvncore {

class Screenshot {
public:
    Screenshot() = default;
    // A screenshot holding already encoded bytes (as stored with a workspace).
    static Screenshot fromEncoded(std::vector<unsigned char> encoded);

    // Replaces the image with one of the whole main screen, its windows drawn back to front,
    // scaled down to at most kMaxDesktopWidth pixels across. False, leaving no image, when
    // there is no main screen or the screen may not be recorded.
    bool grab();
    static constexpr int kMaxDesktopWidth = 960;

    // Replaces the image with one of that window. False, leaving no image, when the window is
    // not listed or the screen may not be recorded.
    bool grabWindow(uint32_t windowNumber);

    // The encoded bytes and their count; a count below 1 means no image.
    std::pair<const unsigned char*, int32_t> bufferInfo() const;
    const std::vector<unsigned char>& encoded() const;

    // Same bytes.
    bool operator==(const Screenshot& other) const { return encoded() == other.encoded(); }

private:
    // Shared and never changed once made: copies (every list entry holds one) cost no bytes.
    std::shared_ptr<const std::vector<unsigned char>> encoded_;
};

} // namespace qvncore
