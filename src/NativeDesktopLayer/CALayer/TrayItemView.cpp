#include "NativeDesktopLayer/CALayer/TrayItemView.h"

using platform::CGRect;

TrayItemView::TrayItemView(CGRect frame)
    : NSView(frame)
    , highlightView_(std::make_shared<platform::NSView>())
    , iconView_(std::make_shared<platform::NSImageView>())
    , titleField_(std::make_shared<platform::NSTextField>()) {
    layer()->cornerRadius = 12;
    layer()->zPosition = 10;
    // In a tray of many windows an entry can be narrower than its icon: what does not fit stays
    // inside it rather than over its neighbour, or past the tray's end for the last one.
    layer()->masksToBounds = true;
    highlightView_->layer()->cornerRadius = 12;
    addSubview(highlightView_, Ordering::below, nullptr);
    addSubview(iconView_);
    platform::CATextLayer& text = titleField_->textLayer();
    text.alignment = platform::CATextAlignment::left;
    text.truncation = platform::CATextTruncation::end;
    text.shadowColor = QColor(Qt::black);
    text.shadowOffset = platform::CGSize(0, -0.5);
    text.shadowRadius = 1;
    text.shadowOpacity = 0.3f;
    addSubview(titleField_);
    setHovered(false);
}

void TrayItemView::update(const QImage& icon, CGRect iconFrame, const std::string& title,
                          CGRect titleFrame, const QFont& titleFont, const QColor& titleColor,
                          bool isHovered) {
    highlightView_->setFrame(bounds().insetBy(2, 2));
    iconView_->setFrame(iconFrame);
    iconView_->setImage(icon, false);
    titleField_->setFrame(titleFrame);
    // No room left beside the icon: no letters either, rather than some drawn over it.
    titleField_->setHidden(titleFrame.width() <= 0);
    titleField_->setStringValue(title);
    titleField_->setFont(titleFont);
    titleField_->setTextColor(titleColor);
    setHovered(isHovered);
}

void TrayItemView::setHovered(bool hovered) {
    highlightView_->setHidden(!hovered);
    highlightView_->layer()->backgroundColor =
        hovered ? QColor::fromRgbF(1, 1, 1, 0.2f) : QColor(Qt::transparent);
    iconView_->setAlphaValue(hovered ? 1.0 : 0.85);
}
