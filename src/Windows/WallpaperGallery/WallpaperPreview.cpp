/*
 * Builds a popup with either the fitted picture or a short notice, then places it next to its
 * anchor. The content gets a fixed size in the constructor, so showBeside() can measure the popup
 * before it is visible.
 */
#include "Windows/WallpaperGallery/WallpaperPreview.h"

#include "Components/DesignSystem/DesignSystem.h"
#include "Components/StyledLabel.h"

#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

WallpaperPreview::WallpaperPreview(const std::optional<QImage>& image, QWidget* anchor)
    : QFrame(anchor, Qt::Popup)
    , unavailable_(!image || image->isNull()) {
    // Closing destroys the popup, so an owner can watch destroyed() and must not keep a plain
    // pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    if (unavailable_) {
        auto* text = new StyledLabel("Preview unavailable", DesignSystem::Typography::body(),
                                     DesignSystem::Colors::secondary(), this);
        text->setAlignment(Qt::AlignCenter);
        text->setFixedSize(kUnavailableSize);
        column->addWidget(text);
    } else {
        auto* picture = new QLabel(this);
        picture->setAlignment(Qt::AlignCenter);
        picture->setFixedSize(kImageBound);
        // An image within the bound that touches one of its sides is already fitted, as 640 by 360
        // is. Others are scaled, smaller ones upwards: 300 by 200 becomes 600 by 400.
        const QImage fitted =
            image->size().boundedTo(kImageBound) == image->size() &&
                    (image->width() == kImageBound.width() ||
                     image->height() == kImageBound.height())
                ? *image
                : image->scaled(kImageBound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture->setPixmap(QPixmap::fromImage(fitted));
        column->addWidget(picture);
    }
}

void WallpaperPreview::showBeside(QWidget* anchor) {
    // Before the first show the size is not yet the layout's, and the placement below needs it.
    adjustSize();
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QPoint origin(anchorRect.center().x() - width() / 2, anchorRect.bottom() + 4);
    if (QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        if (origin.y() + height() > area.bottom()) {
            origin.setY(anchorRect.top() - 4 - height());
        }
        // The inner maximum keeps the upper limit from falling below the lower one, which
        // std::clamp requires, when the popup is wider than the screen.
        origin.setX(
            std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - width())));
        // If there is no room above either, the top edge stays visible.
        origin.setY(std::max(origin.y(), area.top()));
    }
    move(origin);
    show();
}
