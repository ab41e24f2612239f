#pragma once

// The stacking of the program's own windows by window level (normal 0, floating 3, status bar
// 25 and the levels relative to them).
//
// A window of a higher level always stands in front of one of a lower level; within a level the
// window ordered front last is in front. Qt knows no levels, so this keeps the order itself and,
// after every order-front, raises the shown windows again from back to front. Windows above the
// normal level also ask the window system to keep them above other programs' windows (on X11
// the window manager's "above" layer, `_NET_WM_STATE_ABOVE`). A window manager raises the window
// it activates (often a moment after it was shown, or on a click), and the one pressed in even
// when it takes no focus, so each activation of one of ours, and each press in one, raises again
// the windows that belong in front of it; those behind it stay where they stand. On a platform that
// stacks nothing (the offscreen one of the tests) the order kept here is the stacking.

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

namespace NSWindowLevel {
inline constexpr int normal = 0;
inline constexpr int floating = 3;
inline constexpr int statusBar = 25;
} // namespace NSWindowLevel

// False on Qt's platforms without a window system of their own (the offscreen one of the tests),
// which neither stack nor blend windows.
bool hasWindowSystem();

class WindowLevels {
public:
    static WindowLevels& shared();

    WindowLevels();
    ~WindowLevels();
    WindowLevels(const WindowLevels&) = delete;
    WindowLevels& operator=(const WindowLevels&) = delete;

    // A window without a recorded level is at the normal level. Setting the level of a shown
    // window restacks at once.
    void setLevel(QWindow* window, int level);
    int level(const QWindow* window) const;

    // Whether a window being ordered front was on screen before: a window manager may still
    // restack a window it maps after the map, so a window just shown is raised even where it
    // seems to stand in place already.
    enum class Shown { just, before };
    // Call after showing the window: puts it in front of the other windows of its level, then
    // raises every shown window of ours in level order, unless they already stand so.
    void orderFront(QWindow* window, Shown shown = Shown::just);
    // Call when the window is hidden; it leaves the order.
    void orderOut(QWindow* window);

    // The shown windows in stacking order, back to front.
    std::vector<QWindow*> orderedWindows() const;

    // How one window is raised to the top of its stacking layer: the window system's raise
    // (WindowCompositing) unless a test installs its own.
    using Raise = std::function<void(QWindow&)>;
    void setRaise(Raise raise) { raise_ = std::move(raise); }
    bool hasRaise() const { return static_cast<bool>(raise_); }

private:
    class ActivationFilter;

    void prune();
    // Raises `window` and every shown window in front of it in the order, back to front.
    void restackFrom(QWindow* window, Shown shown);

    // Back to front.
    std::vector<QPointer<QWindow>> order_;
    std::unique_ptr<ActivationFilter> activationFilter_;
    Raise raise_;
};

} // namespace platform
