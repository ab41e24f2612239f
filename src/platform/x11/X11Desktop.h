// The X11 desktop: the desktop backend for a real X11 session with any EWMH window manager (or
// none).
//
// It keeps its own XCB connection, read through a socket notifier on the main event loop, and
// a model of the managed client windows and their applications that X events keep current;
// reads answer from the model (after taking in whatever events already arrived), so they are
// cheap and safe from any thread. Requests of a pass are pipelined: sent together, replies
// collected afterwards.
//
// Coordinates: a window's frame is its outer frame as a person sees it, decorations included
// (the client area grown by _NET_FRAME_EXTENTS), in the top-left space of the primary screen.
// Moves and resizes aim that frame at the requested rectangle, in one request when both change,
// and wait (bounded) for the window manager's answer, so reading the frame right after a change
// gives what the window really took: a window that refuses a size (WM_NORMAL_HINTS minimum or
// increments) reports the size it kept.
//
// Applications are the processes that own managed windows (pid from X-Resource, else
// _NET_WM_PID), identified by pid and process start time, so a new process that reuses a pid
// is a new application. Their bundle identifier and name come from the installed desktop
// entries (DesktopEntries.h); the program's own process carries the program's own bundle
// identifier, and its launch and end are not announced (it hears of other applications only).
#pragma once

#include "platform/DesktopBackend.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::x11 {

class X11Desktop : public DesktopBackend {
public:
    // Connects to `display` (DISPLAY when empty) and reads the desktop. None, with the reason
    // in *error, when the server cannot be reached. Create it on the main thread.
    static std::unique_ptr<X11Desktop> open(const std::string& display = {},
                                            std::string* error = nullptr);
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // Runs once, on the main thread, when the connection to the X server is lost; the model
    // then stays as it was and every change request fails.
    void setConnectionLostHandler(std::function<void()> handler);
    bool isConnected() const;
    // The connection's socket: readable when X events arrived (for a bounded wait on them).
    int fileDescriptor() const;
    // Takes in the events that arrived (the socket notifier does this on its own).
    void processPendingEvents();
    // Whether an EWMH window manager runs (_NET_SUPPORTING_WM_CHECK).
    bool hasWindowManager() const;
    // The managed client windows in the order of the window list (front to back).
    std::vector<uint32_t> clientWindows() const;
    // How often a move, or a read of a moved window, has waited for the window manager's
    // answers: moves are sent without waiting, and the first read after a row of them waits for
    // all their answers at once.
    uint64_t moveAnswerWaits() const;

    // An image of one window from the server, through Composite when the window is covered,
    // scaled down by the server when a size to fit into is given; an image of the whole screen.
    std::optional<QImage> windowImage(uint32_t windowNumber, QSize fitInto = QSize()) override;
    std::optional<QImage> desktopImage();
    // The root window's background picture, as wallpaper setters publish it (_XROOTPMAP_ID or
    // ESETROOT_PMAP_ID); none when no pixmap is named or it cannot be read.
    std::optional<QImage> desktopBackgroundImage(QSize fitInto = QSize()) override;

    // DesktopBackend.
    bool isAccessibilityTrusted() const override { return true; }
    bool isScreenRecordingAllowed() const override { return true; }
    AXResult<AXAttributeValue> copyAttributeValue(const AXUIElement& element,
                                                  const std::string& attribute) override;
    AXError setAttributeValue(const AXUIElement& element, const std::string& attribute,
                              const AXAttributeValue& value) override;
    AXError performAction(const AXUIElement& element, const std::string& action) override;
    // One request of the window manager for both (see setAttributeValue).
    AXError setFrame(const AXUIElement& element, const CGRect& frame) override;
    CGRect alignedFrame(const CGRect& frame) override;
    AXError validateElement(const AXUIElement& element) override;
    AXResult<uint32_t> windowNumber(const AXUIElement& element) override;
    AXError canCreateObserver(int32_t pid) override;
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> runningApplication(int32_t pid) override;
    bool isHidden(int32_t pid) override;
    bool isActive(int32_t pid) override;
    std::optional<QImage> icon(int32_t pid) override;
    bool activate(int32_t pid, RunningApplication::ActivationOption option) override;
    bool hide(int32_t pid) override;
    bool unhide(int32_t pid) override;
    bool terminate(int32_t pid) override;
    bool fullScreenWindowHasKeyboard() override;
    bool isOnOtherDesktop(uint32_t windowNumber, int32_t processID) override;
    bool setFrameOnOtherDesktop(uint32_t windowNumber, const CGRect& frame) override;
    bool isMinimizedOnOtherDesktop(uint32_t windowNumber) override;
    bool unminimizeOnOtherDesktop(uint32_t windowNumber) override;
    std::optional<std::vector<CGWindowInfo>> windowList(CGWindowListOption option) override;
    SCShareableContent::Result shareableContent(bool onScreenWindowsOnly) override;
    std::vector<NSScreen> screens() override;
    std::optional<NSScreen> mainScreen() override;
    std::vector<uint32_t> activeDisplays() override;
    CGRect displayBounds(uint32_t displayID) override;
    CGPoint mouseLocation() override;

    struct Impl;

private:
    explicit X11Desktop(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::x11
