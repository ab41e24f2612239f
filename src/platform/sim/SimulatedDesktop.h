// The simulated desktop: applications, windows and displays held in memory, changed only by
// the scripting calls below and by the accessibility writes of the program itself. It has no
// threads and no clock of its own, but may be called from any thread, as the real interfaces
// may (the window scan looks windows up on the global queue); accessibility notifications reach
// observers through the main queue, so a test runs the queue (runUntilIdle) before it looks at
// their effects.
//
// Every change is reported the way a real desktop reports it, whoever made it: a window moved
// through "AXPosition" sends "AXWindowMoved" just like one the user dragged, because real
// applications do announce programmatic moves. A change that changes nothing (a move to the
// same place, a size an application refuses) sends nothing.
#pragma once

#include "platform/DesktopBackend.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::sim {

struct SimApplication {
    SimApplication() = default;
    SimApplication(int32_t pid, std::optional<std::string> bundleIdentifier,
                   std::optional<std::string> localizedName)
        : pid(pid)
        , bundleIdentifier(std::move(bundleIdentifier))
        , localizedName(std::move(localizedName)) {}

    int32_t pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
    // The application keeps a window at least this large: a smaller requested size is raised
    // to it, each dimension on its own.
    CGSize minimumWindowSize;
    std::optional<QImage> icon;
    bool hidden = false;
    RunningApplication::ActivationPolicy activationPolicy =
        RunningApplication::ActivationPolicy::regular;
};

struct SimWindow {
    SimWindow() = default;
    SimWindow(uint32_t number, std::string title, CGRect frame)
        : number(number)
        , title(std::move(title))
        , frame(frame) {}

    // 0: the desktop picks the next free number.
    uint32_t number = 0;
    std::string title;
    CGRect frame; // top-left space
    std::string role = "AXWindow";
    // None for windows without one (the attribute then has no value).
    std::optional<std::string> subrole = std::string("AXStandardWindow");
    int32_t layer = 0;
    bool minimized = false;
    bool fullScreen = false;
    double alpha = 1.0;
    // Filled in by the desktop.
    int32_t ownerPID = 0;
};

struct SimDisplay {
    uint32_t displayID = 0;
    CGRect bounds; // top-left space; the primary display sits at the origin
    // Bottom-left space. When empty, the whole frame.
    CGRect visibleFrame;
};

class SimulatedDesktop : public DesktopBackend {
public:
    // One display of 1440 x 900 points with a 25-point menu bar, no applications, both
    // permissions granted; window numbers are handed out from 100.
    SimulatedDesktop();

    static SimulatedDesktop& shared();

    // Permissions and injected failures.
    void setAccessibilityTrusted(bool trusted) { accessibilityTrusted_.store(trusted); }
    void setScreenRecordingAllowed(bool allowed) { screenRecordingAllowed_.store(allowed); }
    void setObserverCreationFails(int32_t pid, bool fails);

    // Applications. addApplication is for what was running before the program started and
    // posts nothing; launchApplication posts the launch notification. Both refuse pid 0 and a
    // pid that is already running.
    bool addApplication(const SimApplication& application);
    bool launchApplication(const SimApplication& application);
    // The application's windows go with it (no accessibility notification: the process is
    // gone), then the terminate notification is posted.
    bool terminateApplication(int32_t pid);
    bool hideApplication(int32_t pid);
    bool unhideApplication(int32_t pid);
    bool activateApplication(int32_t pid, RunningApplication::ActivationOption option =
                                              RunningApplication::ActivationOption::none);
    void setMinimumWindowSize(int32_t pid, CGSize size);
    void setIcon(int32_t pid, std::optional<QImage> icon);

    // Windows. addWindow puts the window in front and sends "AXWindowCreated"; it answers the
    // window number, or 0 when the application is not running or the number is taken.
    uint32_t addWindow(int32_t pid, SimWindow window);
    // A window of no application (the window server's own, such as the menu bar): listed, but
    // without an owner and out of reach of accessibility.
    uint32_t addOwnerlessWindow(SimWindow window);
    bool moveWindow(uint32_t number, CGPoint origin);
    bool resizeWindow(uint32_t number, CGSize size);
    bool setMinimized(uint32_t number, bool minimized);
    bool setFullScreen(uint32_t number, bool fullScreen);
    bool setTitle(uint32_t number, const std::string& title);
    // The window's application refuses accessibility writes of that one attribute
    // ("AXPosition" or "AXSize"): they fail with cannotComplete and change nothing, while the
    // other attribute still works. An empty attribute takes the refusal back.
    void setRefusedAttribute(uint32_t number, const std::string& attribute);
    bool setLayer(uint32_t number, int32_t layer);
    bool closeWindow(uint32_t number);
    bool bringToFront(uint32_t number);

    std::optional<SimWindow> window(uint32_t number) const;
    // Front to back within each layer, higher layers first: the window-list order.
    std::vector<uint32_t> windowNumbers() const;
    AXUIElement windowElement(uint32_t number) const;

    // Screens. setDisplays replaces every display (the first is the primary one) and posts the
    // screen-change notification; the main screen becomes the primary one, or none when the
    // list is empty.
    void setDisplays(std::vector<SimDisplay> displays);
    // Which display has the keyboard focus; none leaves the program without a main screen.
    void setMainDisplay(std::optional<uint32_t> displayID);
    void setMouseLocation(CGPoint location) {
        std::lock_guard lock(mutex_);
        mouseLocation_ = location;
    }
    // The wallpaper behind every window; none (the default) is a desktop without one.
    void setDesktopBackground(std::optional<QImage> picture);

    // DesktopBackend.
    bool isAccessibilityTrusted() const override { return accessibilityTrusted_.load(); }
    bool isScreenRecordingAllowed() const override { return screenRecordingAllowed_.load(); }
    AXResult<AXAttributeValue> copyAttributeValue(const AXUIElement& element,
                                                  const std::string& attribute) override;
    AXError setAttributeValue(const AXUIElement& element, const std::string& attribute,
                              const AXAttributeValue& value) override;
    AXError performAction(const AXUIElement& element, const std::string& action) override;
    AXError validateElement(const AXUIElement& element) override;
    AXResult<uint32_t> windowNumber(const AXUIElement& element) override;
    AXError canCreateObserver(int32_t pid) override;
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> runningApplication(int32_t pid) override;
    RunningApplication::ActivationPolicy activationPolicy(int32_t pid) override;
    bool isHidden(int32_t pid) override;
    bool isActive(int32_t pid) override;
    std::optional<QImage> icon(int32_t pid) override;
    bool activate(int32_t pid, RunningApplication::ActivationOption option) override;
    bool hide(int32_t pid) override;
    bool unhide(int32_t pid) override;
    bool terminate(int32_t pid) override;
    std::optional<std::vector<CGWindowInfo>> windowList(CGWindowListOption option) override;
    SCShareableContent::Result shareableContent(bool onScreenWindowsOnly) override;
    std::vector<NSScreen> screens() override;
    std::optional<NSScreen> mainScreen() override;
    std::vector<uint32_t> activeDisplays() override;
    CGRect displayBounds(uint32_t displayID) override;
    CGPoint mouseLocation() override {
        std::lock_guard lock(mutex_);
        return mouseLocation_;
    }
    std::optional<QImage> desktopBackgroundImage(QSize fitInto = QSize()) override;

private:
    struct App {
        SimApplication details;
        uint64_t launchOrder = 0;
    };

    App* findApp(int32_t pid);
    const App* findApp(int32_t pid) const;
    SimWindow* findWindow(uint32_t number);
    const SimWindow* findWindow(uint32_t number) const;
    SimWindow* windowOf(const AXUIElement& element);
    bool isOnScreen(const SimWindow& window) const;
    // The application's frontmost window that is not minimized.
    std::optional<uint32_t> focusedWindow(int32_t pid) const;
    uint32_t insertWindow(int32_t pid, SimWindow window);
    void raise(const std::vector<uint32_t>& numbers);
    void post(uint32_t number, const char* notification) const;
    NSScreen toScreen(const SimDisplay& display) const;

    // Recursive: scripting calls build on one another, and an observer of a notification posted
    // here may call back in on the same thread.
    mutable std::recursive_mutex mutex_;
    std::atomic<bool> accessibilityTrusted_{true};
    std::atomic<bool> screenRecordingAllowed_{true};
    std::optional<QImage> desktopBackground_;
    std::set<int32_t> failingObserverPids_;
    std::map<uint32_t, std::string> refusedAttributes_;
    std::map<int32_t, App> apps_;
    uint64_t nextLaunchOrder_ = 1;
    std::optional<int32_t> activePid_;
    std::map<uint32_t, SimWindow> windows_;
    // Front to back, regardless of layer; windowNumbers() orders by layer on top of it.
    std::vector<uint32_t> stacking_;
    uint32_t nextWindowNumber_ = 100;
    std::vector<SimDisplay> displays_;
    std::optional<uint32_t> mainDisplay_;
    CGPoint mouseLocation_;
};

} // namespace platform::sim
