#pragma once

// The one global tap on the left mouse button. Every left-button event is shown to the
// observers; each press is offered to the handlers by descending priority (equal priorities in
// registration order) until one takes it. The handler that takes a press gets its drags and its
// release, and those events never reach the application underneath; everything else passes on
// unchanged. A release that never comes ends the press at the next press, or once the button
// has been seen up for a short grace in which the release may still arrive. Pointer movement
// reaches every handler at most 60 times a second: a leading dispatch after a pause, then at most
// one trailing dispatch per 1/60 s.
//
// Handlers and observers register themselves when they are made and stay for the life of the
// process; the manager knows nothing of panels. The tap learns where a press may be taken from
// the handlers' press regions, which the manager publishes whenever the panels change, a card
// moves or the pointer moves, with the desktop layer's window that draws them: a press elsewhere,
// or where another program's window stands in front of the layer, goes on without waiting for
// the main thread, and the observers hear of it afterwards.

#include "NativeDesktopLayer/DesktopControl/MouseEventHandler.h"
#include "platform/InputBackend.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDataAddSource.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MouseEventTapManager {
public:
    static MouseEventTapManager& shared();

    MouseEventTapManager();
    ~MouseEventTapManager();
    MouseEventTapManager(const MouseEventTapManager&) = delete;
    MouseEventTapManager& operator=(const MouseEventTapManager&) = delete;

    void registerHandler(MouseEventHandler& handler);
    void registerObserver(MouseEventTapObserver& observer);
    // For a handler or observer that is being destroyed (a process-state reset): the manager
    // forgets it, so nothing is routed to freed memory. Not a way to unregister at run time.
    void forget(const void* handlerOrObserver);

    // The tap's callback: what the tap does with one event.
    platform::CGEventTapDecision handleEvent(platform::CGEventType type,
                                             const platform::CGEvent& event);

    // A tap that could not be created at start (no Accessibility then) is created now; an
    // existing tap is left as it is.
    void installTapIfMissing();

    // What a handler's press regions are made of changed (a card moved, the panels changed):
    // the tap gets them afresh. Safe to call when no manager exists.
    static void pressRegionsMayHaveChanged();
    // Gives the tap the handlers' press regions now, when they differ from the last ones given.
    void publishPressRegions();
    // The regions last given to the tap, in the bottom-left space.
    const std::vector<platform::CGRect>& publishedPressRegions() const { return published_; }

    // Read by tests and the benchmark.
    bool hasTap() const { return eventTap != nullptr; }
    MouseEventHandler* activeHandler() const { return activeHandler_; }
    const std::vector<MouseEventHandler*>& handlers() const { return handlers_; }

    static constexpr double mouseMovedThrottleInterval = 1.0 / 60.0;
    // How long after the pointer is seen with the button up the owner's release may still come
    // before the press ends without it.
    static constexpr double lostReleaseGrace = 0.15;

private:
    void installTap();
    void handleTapDisabled(platform::CGEventType type);
    bool routeToHandlers(platform::CGPoint point, platform::CGEventType eventType);
    void notifyObservers(platform::CGEventType eventType, platform::CGPoint point,
                         const platform::CGEvent& event);
    bool isOverAppWindow(platform::CGPoint point);
    void endPressWithoutRelease();

    void setupMouseMovedMonitoring();
    void updateMouseMovedMonitoring();
    void handleMouseMovedSignal();
    void scheduleMouseMovedDispatch(double delay);
    void dispatchMouseMoved();
    void scheduleLostReleaseCheck();

    std::shared_ptr<platform::CGEventTap> eventTap;
    std::vector<platform::CGRect> published_;
    uint64_t publishedWindow_ = 0;
    bool publishedOnce_ = false;
    std::vector<MouseEventHandler*> handlers_;
    MouseEventHandler* activeHandler_ = nullptr;
    // Where the active handler's press or its last drag was.
    platform::CGPoint lastActivePoint_;
    // Counts the presses a handler took, so a check for a lost release knows its own press.
    uint64_t pressSerial_ = 0;
    // The press whose lost-release check is pending; 0 for none.
    uint64_t lostReleaseCheckPress_ = 0;
    std::vector<MouseEventTapObserver*> observers_;
    platform::MouseMonitorToken localMouseMovedMonitor = 0;
    platform::MouseMonitorToken globalMouseMovedMonitor = 0;
    std::unique_ptr<platform::dispatch::UserDataAddSource> mouseMovedSource;
    bool isMouseMovedDispatchScheduled = false;
    double lastMouseMovedTimestamp = 0;

    // Cleared first on destruction, so queued work finds the manager gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::vector<platform::ScopedObserver> activationObservers_;
};
