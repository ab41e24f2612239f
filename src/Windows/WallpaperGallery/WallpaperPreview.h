#pragma once

// The card's larger preview: a popup beside the card with the image fitted into 640 by 400, or
// "Preview unavailable" when it cannot be read. It closes on a click elsewhere and is deleted
// then.

#include <QFrame>
#include <QImage>

#include <optional>

class WallpaperPreview : public QFrame {
    Q_OBJECT
public:
    static constexpr QSize kImageBound{640, 400};
    static constexpr QSize kUnavailableSize{320, 200};

    // `image` none: the preview says it is unavailable.
    WallpaperPreview(const std::optional<QImage>& image, QWidget* anchor);

    // Places it below the anchor (above when there is no room), inside the anchor's screen.
    void showBeside(QWidget* anchor);

    bool isUnavailable() const { return unavailable_; }

private:
    bool unavailable_;
};
