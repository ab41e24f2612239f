#pragma once

// An encoded (PNG) image of one window or of the whole desktop, taken from the desktop the
// program runs on.

#include <QSize>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QImage;

namespace qvncore {

class Screenshot {
public:
    Screenshot() = default;
    // A screenshot holding already encoded bytes (as stored with a workspace).
    static Screenshot fromEncoded(std::vector<unsigned char> encoded);

    // Replaces the image with one of the whole main screen: the desktop's background picture
    // (on X11 the root window's, as wallpaper setters publish it; a plain colour where there is
    // none), its windows drawn over it back to front with their own pixels where the desktop
    // has them (on X11 through Composite) and as a labelled rectangle elsewhere, the program's
    // own windows left out, scaled down to at most kMaxDesktopWidth pixels across. Callers take
    // it off the main thread where they can. False, leaving no image, when there is no main
    // screen or the screen may not be recorded.
    bool grab();
    static constexpr int kMaxDesktopWidth = 960;

    // Replaces the image with one of that window: its pixels where the desktop has them, else
    // a picture that identifies it. False, leaving no image, when the window is not listed or
    // the screen may not be recorded. With a valid fitInto, the desktop's pixels of a larger
    // window come scaled down to fit into it (QImage's device pixel ratio, below 1, then gives
    // the window's own size as the device-independent size).
    bool grabWindow(uint32_t windowNumber, QSize fitInto = QSize());

    // The image as grabbed, when this screenshot was grabbed rather than made from bytes:
    // showing it needs no encoding and decoding.
    const QImage* grabbedImage() const;

    // The encoded bytes and their count; a count below 1 means no image.
    std::pair<const unsigned char*, int32_t> bufferInfo() const;
    const std::vector<unsigned char>& encoded() const;

    // Same bytes.
    bool operator==(const Screenshot& other) const { return encoded() == other.encoded(); }
    // The same capture: grabbed when the desktop was as it was for `other`'s grab, so no new
    // image was made (nor is one encoded again).
    bool isSameCapture(const Screenshot& other) const { return data_ && data_ == other.data_; }

private:
    // A grabbed image is encoded on first use of its bytes (a card only shows it; a save
    // stores it), once, whichever thread asks first.
    struct Data {
        std::vector<unsigned char> bytes;
        std::shared_ptr<const QImage> image;
        std::once_flag encodeOnce;
    };
    void setImage(QImage image);
    const Data* encodedData() const;

    // The last grab of the desktop, with what it was made of: a grab that finds the same takes
    // its image while anyone still holds it.
    struct LastDesktop {
        std::mutex mutex;
        std::vector<int64_t> makeup;
        std::weak_ptr<Data> data;
    };
    static LastDesktop& lastDesktop();

    // Shared and never changed once encoded: copies (every list entry holds one) cost no bytes.
    std::shared_ptr<Data> data_;
};

} // namespace qvncore
