#pragma once

// A borderless, click-through window that paints a layer tree: the stand-in for a full-screen
// window of the program whose content is layers. It never takes focus or input (an empty input
// shape), and no window manager manages it: its stacking is ours (`orderFrontRegardless` puts it
// just in front of the other programs' windows). Changes to the tree show after
// `setNeedsDisplay()`.
//
// Translucency needs a compositing manager. Without one the window would cover the desktop with
// opaque black wherever it is transparent, so it is cut to the shape of what it paints and
// `translucentOnly` (typically the dimming) is left out. Where the window system shows windows of
// ours behind it that belong in front (WindowCompositing::overlayCutouts), it is cut around them.

#include "platform/Geometry.h"
#include "platform/NSView.h"
#include "platform/NotificationCenter.h"

#include <QRasterWindow>

#include <cstdint>
#include <memory>

namespace platform {

class LayerHostWindow : public QRasterWindow {
public:
    // `frame` in the bottom-left space of window frames.
    explicit LayerHostWindow(CGRect frame);
    ~LayerHostWindow() override;

    NSView& contentView() const { return *contentView_; }
    const std::shared_ptr<NSView>& contentViewPointer() const { return contentView_; }

    // Orders the window to the front without activating it.
    void orderFrontRegardless();
    void setNeedsDisplay();
    // Repaints only `region` (device pixels of the window): for a change known to stay inside
    // it, so that a small change does not repaint the whole screen.
    void setNeedsDisplayInRegion(const QRegion& region);

    // A layer that is painted only while a compositing manager runs.
    void setTranslucentOnlyLayer(const CALayer* layer) { translucentOnly_ = layer; }
    // Whether the last paint could blend (a compositing manager was running).
    bool isCompositing() const { return compositing_; }

    // The tree as the window shows it, at one pixel per point.
    QImage snapshot() const;

    // Whether the window is on the screen with everything asked of it since it was made painted:
    // what a person sees is what the tree says.
    bool isDrawn() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateShape();

    std::shared_ptr<NSView> contentView_;
    const CALayer* translucentOnly_ = nullptr;
    bool compositing_ = true;
    bool prepared_ = false;
    // Where a window manager shows windows of ours behind the overlay, the shape follows them.
    ScopedObserver cutoutsObserver_;
    uint64_t displayRequests_ = 0;
    uint64_t paintedRequests_ = 0;
    uint64_t paints_ = 0;
};

} // namespace platform
