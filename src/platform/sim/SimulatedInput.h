// The simulated pointer: tests press, drag, release and move it, and see what the program's
// event tap took and what reached the application under the pointer. It shares the pointer
// position with the simulated desktop (SimulatedDesktop::mouseLocation).
//
// Every scripting call runs on the calling thread and calls the tap's callback synchronously,
// as the system does; tests call it on the main thread. A press that reaches the application
// underneath is reported to the global mouse-down monitor. Movement reaches the local monitors
// while this program is the active application and the global ones otherwise.
#pragma once

#include "platform/InputBackend.h"
#include "platform/MouseMonitorRegistry.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform::sim {

class SimulatedInput : public InputBackend {
public:
    // An event that the tap let through to whatever lies under the pointer.
    struct Delivery {
        CGEventType type = CGEventType::null;
        CGPoint location;
        int64_t clickCount = 1;
        friend bool operator==(const Delivery&, const Delivery&) = default;
    };

    static SimulatedInput& shared();

    // Scripting. Points are in the bottom-left space; each call moves the pointer there first.
    // Each answers whether the event went on to the application underneath. A press's click
    // count (2 for the second press of a double-click) goes with its drags and its release.
    bool pressLeft(CGPoint location, int64_t clickCount = 1);
    bool dragLeft(CGPoint location);
    bool releaseLeft(CGPoint location);
    // A right or other button goes down and up over another application: the tap never sees
    // it, the global mouse-down monitor does.
    void pressOtherButton(CGPoint location);
    // The button comes up without a release reaching anyone, as when another program breaks
    // the grab or the pointer leaves the screen.
    void loseRelease();
    void movePointer(CGPoint location);
    // The system switches the tap off, as it does with a tap that answers too slowly.
    void timeOutTap();
    // The next taps cannot be made, as without the input permission.
    void setTapCreationFails(bool fails) { tapCreationFails_ = fails; }
    // Posts the become-active or resign-active message when the state changes.
    void setApplicationActive(bool active);

    // What reached the application underneath, oldest first.
    std::vector<Delivery> delivered;
    // Every cursor the program set, oldest first.
    std::vector<CursorShape> cursorsSet;
    int activationRequests = 0;
    bool hasEnabledTap() const;
    // What the newest tap's owner last published as its press regions; none before the first
    // publication. The simulated tap asks its callback of every press alike, as the system does.
    std::optional<std::vector<CGRect>> publishedPressRegions() const;
    int monitorCount(MouseMonitorScope scope) const;

    // InputBackend.
    std::shared_ptr<CGEventTap> createEventTap(uint64_t eventMask,
                                               CGEventTapCallback callback) override;
    MouseMonitorToken addMouseMovedMonitor(MouseMonitorScope scope,
                                           std::function<void()> handler) override;
    void removeMonitor(MouseMonitorToken token) override;
    uint32_t pressedMouseButtons() override { return pressedButtons_; }
    void setCursor(CursorShape shape) override { cursorsSet.push_back(shape); }
    bool isApplicationActive() override { return applicationActive_; }
    void activateIgnoringOtherApps() override;

private:
    class Tap;

    bool route(CGEventType type, CGPoint location, int64_t clickCount);

    std::vector<std::weak_ptr<Tap>> taps_;
    bool tapCreationFails_ = false;
    MouseMonitorRegistry monitors_;
    uint32_t pressedButtons_ = 0;
    int64_t pressClickCount_ = 1;
    bool applicationActive_ = false;
};

} // namespace platform::sim
