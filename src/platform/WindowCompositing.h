#pragma once

// What the window system offers a full-screen overlay window of ours: whether translucent
// windows blend with what lies below (a compositing manager runs), and the window-manager hints
// that keep such a window on every desktop, out of taskbars and pagers, without focus; and where
// it really shows one of our windows. The default answers for a window system that composites
// and needs no hints (the simulated desktop and the offscreen platform); the X11 desktop
// installs its own.

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QColor;

namespace platform {

// Posted on the default centre when a compositing manager starts or ends, so a translucent
// window switches between its full and its opaque-only shape at once (not at its next paint).
inline constexpr const char* WindowCompositingDidChangeNotification =
    "QvnWindowCompositingDidChangeNotification";

// Posted on the default centre when the parts of an overlay window that other windows must show
// through (overlayCutouts) changed.
inline constexpr const char* WindowCompositingCutoutsDidChangeNotification =
    "QvnWindowCompositingCutoutsDidChangeNotification";

class WindowCompositing {
public:
    virtual ~WindowCompositing() = default;

    // Whether a compositing manager blends translucent windows now.
    virtual bool isCompositingManagerRunning() const { return true; }
    // Before the window is shown for the first time: stay on every desktop, stay out of
    // taskbars and pagers.
    virtual void prepareOverlayWindow(QWindow& /*window*/) {}
    // Brings the window to the top of its stacking layer without giving it focus.
    virtual void raiseWithoutFocus(QWindow& window);
    // Raises a shown window to the top of its stacking layer: the one way the program raises
    // its own windows (QWindow::raise() where the window system needs nothing more).
    virtual void raise(QWindow& window);
    // Whether the shown `windows` (back to front) already stand in front of every window the
    // window manager stacks, in this order, so raising them would move nothing. False where
    // the window system cannot tell.
    virtual bool standInFrontInOrder(const std::vector<QWindow*>& /*windows*/) const {
        return false;
    }
    // The program brought another program's window (by its number) in front of `overlay`, a
    // window raised with raiseWithoutFocus: it stands in front of the overlay until the overlay
    // is raised again, wherever the window manager stacks it among its own frames.
    virtual void keepInFront(QWindow& /*overlay*/, uint32_t /*windowNumber*/) {}
    // Asks the compositor to blur what lies behind the window; where none can, it stays
    // translucent.
    virtual void setBlurBehind(QWindow& /*window*/, bool /*enabled*/) {}
    // Whether the window system can fill a window with one colour by itself (fillWithColor).
    virtual bool fillsWithColor() const { return false; }
    // Has the window system fill the window with `color` wherever it shows, also each time it is
    // shown again, so the program sends it no picture. Only where fillsWithColor() holds.
    virtual void fillWithColor(QWindow& /*window*/, const QColor& /*color*/) {}
    // Takes a shown window off the screen but keeps it with the window system, so that showing
    // it again (unpark) costs no new native window, frame or buffers: while parked it shows
    // nothing, takes no input and is left out of what stands in front of the program's other
    // windows. Qt still counts it as shown. False where the window system cannot park a window;
    // the caller then hides it.
    virtual bool park(QWindow& /*window*/) { return false; }
    // Shows a window parked with park() again, where it stands in the stacking.
    virtual void unpark(QWindow& /*window*/) {}
    // Whether `window` is parked now. Qt counts a parked window as shown and taking input, so
    // whoever asks which window of ours lies under a point leaves those out.
    virtual bool isParked(const QWindow& /*window*/) const { return false; }
    // Where the window lies on the screen as the window system shows it, in Qt's (top-left
    // based) screen space. Qt's own geometry is wrong for a window another program took into a
    // window of its own (our icon docked in a tray): it is the place inside that window.
    virtual QRect geometryOnScreen(QWindow& window) const;
    // Whether something a person sees stands in front of `window` at `point` (Qt's screen
    // space): another program's window, a frame of the window manager, or a window of ours that
    // one frames. Our unframed windows are left out: their callers know where those lie, and
    // the ones that take no input show through. None where the window system cannot tell: no
    // stacking to read, or `window` does not show.
    virtual std::optional<bool> isCoveredAt(QWindow& /*window*/, QPointF /*point*/) const {
        return std::nullopt;
    }
    // Where an overlay window (one raised with raiseWithoutFocus, or another window of ours that
    // no window manager stacks, by its level) leaves the screen to windows of ours that belong in
    // front of it but that the window system shows behind it, in the overlay's own coordinates:
    // some window managers keep every window they do not manage above all they manage. Empty
    // where the stacking puts them in front.
    virtual QRegion overlayCutouts(const QWindow& /*overlay*/) const { return {}; }

    static WindowCompositing& current();
    // Installs the window system's own answers; null goes back to the default.
    static void install(std::shared_ptr<WindowCompositing> compositing);
};

// A stand-in whose compositor a test can switch off.
class ScriptedWindowCompositing : public WindowCompositing {
public:
    bool compositing = true;
    int raises = 0;
    // Whether park() keeps windows, and those it keeps now.
    bool parks = false;
    std::vector<QPointer<QWindow>> parked;
    // As a compositing manager starting or ending: changes `compositing` and posts the change.
    void setCompositing(bool on);
    bool isCompositingManagerRunning() const override { return compositing; }
    void raiseWithoutFocus(QWindow& window) override;
    bool park(QWindow& window) override;
    void unpark(QWindow& window) override;
    bool isParked(const QWindow& window) const override;
};

} // namespace platform
