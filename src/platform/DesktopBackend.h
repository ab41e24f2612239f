// The desktop the program runs on: applications, their windows, the screens, accessibility.
//
// Start reading here. Callers never use this interface directly; they use the free functions
// and handles that read like the operating-system interfaces the desktop code was written
// against (AXUIElement.h, AXObserver.h, RunningApplication.h, Workspace.h, WindowList.h,
// SCShareableContent.h, NSScreen.h, NSEvent.h), and those forward to the current backend
// (Desktop.h).
// The first backend is the simulated desktop (sim/SimulatedDesktop.h): in memory, scripted by
// tests and the demo run.
#pragma once

#include "platform/AXError.h"
#include "platform/AXUIElement.h"
#include "platform/Geometry.h"
#include "platform/NSScreen.h"
#include "platform/RunningApplication.h"
#include "platform/SCShareableContent.h"
#include "platform/WindowList.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Posted on the default centre when the desktop names another picture behind every window (a
// wallpaper set, also by the program at a workspace's opening): what was read of the picture
// before no longer shows on the screen.
inline constexpr const char* DesktopBackgroundDidChangeNotification =
    "QvnDesktopBackgroundDidChangeNotification";

class DesktopBackend {
public:
    virtual ~DesktopBackend() = default;

    // Permissions.
    virtual bool isAccessibilityTrusted() const = 0;
    virtual bool isScreenRecordingAllowed() const = 0;

    // Accessibility. Each call is made with a non-null element and the permission granted;
    // the forwarding functions answer those cases themselves.
    virtual AXResult<AXAttributeValue> copyAttributeValue(const AXUIElement& element,
                                                          const std::string& attribute) = 0;
    virtual AXError setAttributeValue(const AXUIElement& element, const std::string& attribute,
                                      const AXAttributeValue& value) = 0;
    virtual AXError performAction(const AXUIElement& element, const std::string& action) = 0;
    // Moves and resizes a window in one step where the window system can, so that it never
    // shows its old size at its new place; by default the position, then the size.
    virtual AXError setFrame(const AXUIElement& element, const CGRect& frame);
    // The frame a window set to `frame` takes on the screen. Where the window system's pixels
    // are not whole points (a fractional scale), a window's edges land on the nearest pixel:
    // whoever asks whether a window keeps inside a rectangle compares it with the rectangle
    // taken to the same pixels. By default, where points are pixels, the frame itself.
    virtual CGRect alignedFrame(const CGRect& frame) { return frame; }
    // success for an element that names a live application, window or the system;
    // invalidUIElement otherwise.
    virtual AXError validateElement(const AXUIElement& element) = 0;
    virtual AXResult<uint32_t> windowNumber(const AXUIElement& element) = 0;
    virtual AXError canCreateObserver(int32_t pid) = 0;

    // Applications, in launch order.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    virtual std::optional<RunningApplication> runningApplication(int32_t pid) = 0;
    // Regular unless a backend knows better.
    virtual RunningApplication::ActivationPolicy activationPolicy(int32_t /*pid*/) {
        return RunningApplication::ActivationPolicy::regular;
    }
    virtual bool isHidden(int32_t pid) = 0;
    virtual bool isActive(int32_t pid) = 0;
    virtual std::optional<QImage> icon(int32_t pid) = 0;
    virtual bool activate(int32_t pid, RunningApplication::ActivationOption option) = 0;
    virtual bool hide(int32_t pid) = 0;
    virtual bool unhide(int32_t pid) = 0;
    virtual bool terminate(int32_t pid) = 0;
    // Whether a full-screen window has the keyboard, or had it last before the program's own
    // window took it (and gets it back when that window goes). A window system that keeps such
    // a window in front of every other (X11 window managers do) shows it over the desktop
    // layer. None here unless a backend knows better.
    virtual bool fullScreenWindowHasKeyboard() { return false; }
    // Whether the process's window with that number is open on a virtual desktop that is not
    // shown: it is out of the model (no element, not listed) until its desktop is shown again,
    // when it comes back as a window that has just opened. None here unless a backend has
    // virtual desktops.
    virtual bool isOnOtherDesktop(uint32_t /*windowNumber*/, int32_t /*processID*/) {
        return false;
    }
    // Moves such a window to `frame` (top-left space) where it stands, on its own desktop;
    // false when it is none or the move could not be asked.
    virtual bool setFrameOnOtherDesktop(uint32_t /*windowNumber*/, const CGRect& /*frame*/) {
        return false;
    }
    // Whether such a window stands minimised there.
    virtual bool isMinimizedOnOtherDesktop(uint32_t /*windowNumber*/) { return false; }
    // Shows such a minimised window again there, without showing its desktop (the person stays
    // where they are); false when it stays minimised: some window managers show a minimised
    // window only by taking the person to its desktop, or by bringing it over to the one shown.
    virtual bool unminimizeOnOtherDesktop(uint32_t /*windowNumber*/) { return false; }

    // Windows.
    virtual std::optional<std::vector<CGWindowInfo>> windowList(CGWindowListOption option) = 0;
    virtual SCShareableContent::Result shareableContent(bool onScreenWindowsOnly) = 0;
    // The pixels of one window as the window system holds them; none where the backend has no
    // pixels of other programs' windows (the simulated desktop), or the window shows none.
    // With a valid fitInto, a larger window comes scaled down to fit into it, proportions kept;
    // the image's device pixel ratio (below 1) then makes its device-independent size the
    // window's own. (Overrides repeat this default.)
    virtual std::optional<QImage> windowImage(uint32_t /*windowNumber*/,
                                              QSize /*fitInto*/ = QSize()) {
        return std::nullopt;
    }
    // The picture behind every window (the wallpaper), of the whole screen area, scaled down to
    // fit into `fitInto` when that is valid; none where the desktop keeps no such picture.
    // (Overrides repeat this default.)
    virtual std::optional<QImage> desktopBackgroundImage(QSize /*fitInto*/ = QSize()) {
        return std::nullopt;
    }

    // Screens and pointer.
    virtual std::vector<NSScreen> screens() = 0;
    virtual std::optional<NSScreen> mainScreen() = 0;
    virtual std::vector<uint32_t> activeDisplays() = 0;
    virtual CGRect displayBounds(uint32_t displayID) = 0;
    virtual CGPoint mouseLocation() = 0;
};

} // namespace platform
