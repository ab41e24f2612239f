#pragma once

// One entry of a panel's tray: a rounded hover highlight, the application icon and the
// window's title.

#include "platform/NSView.h"

#include <QFont>
#include <QImage>

#include <memory>
#include <string>

class TrayItemView : public platform::NSView {
public:
    explicit TrayItemView(platform::CGRect frame = {});

    // Frames in the entry's own bottom-left space.
    void update(const QImage& icon, platform::CGRect iconFrame, const std::string& title,
                platform::CGRect titleFrame, const QFont& titleFont, const QColor& titleColor,
                bool isHovered);
    void setHovered(bool hovered);

    const std::shared_ptr<platform::NSView>& highlightView() const { return highlightView_; }
    const std::shared_ptr<platform::NSImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<platform::NSTextField>& titleField() const { return titleField_; }

private:
    std::shared_ptr<platform::NSView> highlightView_;
    std::shared_ptr<platform::NSImageView> iconView_;
    std::shared_ptr<platform::NSTextField> titleField_;
};
