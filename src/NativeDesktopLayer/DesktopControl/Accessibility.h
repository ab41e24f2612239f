#pragma once

// Keeps the window model current while other applications open, move, resize, retitle,
// minimize and close their windows, and moves windows between panels.
//
// One accessibility observer per observed process feeds `observerCallback`, which turns the
// window notifications into registry updates and desktop-bus posts. The workspace's launch,
// terminate, activate and unhide notifications and the desktop layer's panel requests arrive on
// the workspace centre; those observers exist only while the desktop-panel feature is enabled.
// Start reading at `observerCallback` (AccessibilityObserver.cpp) and `movePanel`
// (AccessibilityPanelMoves.cpp).

#include "platform/AXObserver.h"
#include "platform/AXUIElement.h"
#include "platform/DispatchWorkItem.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/RunningApplication.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class Accessibility {
public:
    static Accessibility& shared();

    Accessibility();
    ~Accessibility();
    Accessibility(const Accessibility&) = delete;
    Accessibility& operator=(const Accessibility&) = delete;

    // Starts observing the application's windows, once per process. Failures are silent; a
    // process whose observer could not be made is tried again on the next call.
    void monitorApplication(const platform::RunningApplication& app);

    // Moves the window of panel `fromPanel` into panel `toPanel`. With `kickRect` and a window
    // already in the destination, that window is first turned out to a panel of its own at
    // `kickRect`. `doPosition` and `doSize` say whether the real windows are moved and resized;
    // `doRebuild` asks the desktop layer for a rebuilt background afterwards. Answers whether
    // the move was carried out: a window that refused to move or resize stays where the registry
    // had it, and callers that drive further placement passes must not count it as placed.
    bool movePanel(uint64_t fromPanel, uint64_t toPanel, std::optional<platform::CGRect> kickRect,
                   bool doPosition, bool doSize, bool doRebuild);
    // Turns the window of `panelID` out into a panel of its own at `toRect` (an empty rectangle:
    // where the window came from) carrying the given flags. Answers as above.
    bool movePanel(uint64_t panelID, platform::CGRect toRect, bool isVisible, bool isResizable,
                   bool doPosition, bool doSize, bool doRebuild);

    // The callback of every observer; it carries no context and reaches everything through the
    // shared instances.
    static void observerCallback(const platform::AXObserver& observer,
                                 const platform::AXUIElement& element,
                                 const std::string& notification);

    // Observation state, main thread only.
    const std::vector<platform::AXObserver>& activeObservers() const { return activeObservers_; }
    const std::set<int32_t>& observedProcesses() const { return observedProcesses_; }
    const std::map<uint32_t, platform::dispatch::WorkItemPtr>& pendingMoveEvents() const {
        return pendingMoveEvents_;
    }

private:
    // Window notifications.
    void windowCreated(const platform::AXUIElement& element);
    void elementDestroyed(const platform::AXUIElement& element);
    void windowMoved(const platform::AXUIElement& element);
    void windowResized(const platform::AXUIElement& element);
    void titleChanged(const platform::AXUIElement& element);

    // Workspace notifications.
    void applicationLaunched(const platform::Notification& notification);
    void applicationTerminated(const platform::Notification& notification);
    void applicationActivated(const platform::Notification& notification);

    // Desktop-layer requests.
    void movePanelToRectRequested(const platform::Notification& notification);
    void movePanelToPanelRequested(const platform::Notification& notification);
    void restoreOriginalRequested();
    void addWindowToTrayRequested(const platform::Notification& notification);
    void delWindowFromTrayRequested(const platform::Notification& notification);

    platform::CGRect findKickRect(uint32_t windowID) const;
    // Moves a panel's window into `dest` with the registry following; false when the real
    // window refused, in which case the registry is left as it was.
    bool transferWindow(uint64_t src, uint64_t dest, bool doPosition, bool doSize, bool doRebuild);
    void cancelPendingMove(uint32_t windowID);
    void forgetProcess(int32_t pid);

    platform::AXObserver::Callback callback_;
    std::vector<platform::AXObserver> activeObservers_;
    std::set<int32_t> observedProcesses_;
    std::map<uint32_t, platform::dispatch::WorkItemPtr> pendingMoveEvents_;
    // Where each window with a pending move notification stood before its run of moves began
    // (top-left space); the notification carries it.
    std::map<uint32_t, platform::CGRect> moveStarts_;
    std::vector<platform::ScopedObserver> busObservers_;
};
