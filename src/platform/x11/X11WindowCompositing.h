#pragma once

// The X11 answers for the desktop layer's overlay window: a compositing manager runs when the
// `_NET_WM_CM_S<screen>` selection has an owner; the window stays on every desktop and out of
// taskbars and pagers (`_NET_WM_STATE` sticky, skip taskbar, skip pager; `_NET_WM_DESKTOP`
// all); it is raised without focus. A window the window manager leaves alone (override-redirect)
// is stacked here, just in front of the other programs' windows. The selection's owner is
// watched (XFixes): each change posts `WindowCompositingDidChangeNotification`. Once placed, the
// overlay is kept there through the window manager's restacks (OverlayStacking). Our other
// unmanaged windows, raised by their levels, are kept behind the windows of ours that their
// levels put in front of them, and in front of the overlay, the same way. Where a window
// of ours shows is asked of the server, which knows the windows it sits in. A parked window is
// shaped to nothing (ParkedWindow).

#include "platform/WindowCompositing.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace platform::x11 {

class X11WindowCompositing : public WindowCompositing {
public:
    // Talks to the X server of DISPLAY over a connection of its own.
    X11WindowCompositing();
    ~X11WindowCompositing() override;

    bool isCompositingManagerRunning() const override;
    void prepareOverlayWindow(QWindow& window) override;
    void raiseWithoutFocus(QWindow& window) override;
    void raise(QWindow& window) override;
    bool standInFrontInOrder(const std::vector<QWindow*>& windows) const override;
    void keepInFront(QWindow& overlay, uint32_t windowNumber) override;
    bool park(QWindow& window) override;
    void unpark(QWindow& window) override;
    bool isParked(const QWindow& window) const override;
    void setBlurBehind(QWindow& window, bool enabled) override;
    bool fillsWithColor() const override;
    void fillWithColor(QWindow& window, const QColor& color) override;
    QRect geometryOnScreen(QWindow& window) const override;
    std::optional<bool> isCoveredAt(QWindow& window, QPointF point) const override;
    QRegion overlayCutouts(const QWindow& overlay) const override;

    // How many rectangles make a window's input shape (0: it takes no input); none when the
    // server cannot tell.
    std::optional<int> inputShapeRectangles(uint32_t window) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::x11
