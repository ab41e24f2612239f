#include "platform/sim/SimulatedInput.h"

#include "platform/GlobalMouseDownMonitor.h"
#include "platform/NSApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/sim/SimulatedDesktop.h"

namespace platform::sim {

class SimulatedInput::Tap : public CGEventTap {
public:
    Tap(uint64_t mask, CGEventTapCallback callback)
        : mask(mask)
        , callback(std::move(callback)) {}

    void setEnabled(bool enabled) override { this->enabled = enabled; }
    bool isEnabled() const override { return enabled; }
    void setPressRegions(std::vector<CGRect> regions) override {
        pressRegions = std::move(regions);
    }

    uint64_t mask;
    std::optional<std::vector<CGRect>> pressRegions;
    CGEventTapCallback callback;
    bool enabled = true;
};

SimulatedInput& SimulatedInput::shared() {
    return SharedInstances::get<SimulatedInput>();
}

std::shared_ptr<CGEventTap> SimulatedInput::createEventTap(uint64_t eventMask,
                                                           CGEventTapCallback callback) {
    if (tapCreationFails_ || !callback) {
        return nullptr;
    }
    auto tap = std::make_shared<Tap>(eventMask, std::move(callback));
    taps_.push_back(tap);
    return tap;
}

bool SimulatedInput::hasEnabledTap() const {
    for (const auto& weak : taps_) {
        if (const auto tap = weak.lock(); tap && tap->enabled) {
            return true;
        }
    }
    return false;
}

std::optional<std::vector<CGRect>> SimulatedInput::publishedPressRegions() const {
    for (auto it = taps_.rbegin(); it != taps_.rend(); ++it) {
        if (const auto tap = it->lock()) {
            return tap->pressRegions;
        }
    }
    return std::nullopt;
}

bool SimulatedInput::route(CGEventType type, CGPoint location, int64_t clickCount) {
    SimulatedDesktop::shared().setMouseLocation(location);
    const CGEvent event{type, location, clickCount};
    // Taps are asked newest first, as each one is inserted at the head of the event stream.
    const std::vector<std::weak_ptr<Tap>> taps = taps_;
    for (auto it = taps.rbegin(); it != taps.rend(); ++it) {
        const auto tap = it->lock();
        if (!tap || !tap->enabled || (tap->mask & CGEventMaskBit(type)) == 0) {
            continue;
        }
        if (tap->callback(type, event) == CGEventTapDecision::swallow) {
            return false;
        }
    }
    delivered.push_back(Delivery{type, location, clickCount});
    if (type == CGEventType::leftMouseDown) {
        GlobalMouseDownMonitor::shared().report(location);
    }
    return true;
}

bool SimulatedInput::pressLeft(CGPoint location, int64_t clickCount) {
    pressedButtons_ |= kLeftMouseButtonMask;
    pressClickCount_ = clickCount;
    return route(CGEventType::leftMouseDown, location, clickCount);
}

bool SimulatedInput::dragLeft(CGPoint location) {
    return route(CGEventType::leftMouseDragged, location, pressClickCount_);
}

bool SimulatedInput::releaseLeft(CGPoint location) {
    pressedButtons_ &= ~kLeftMouseButtonMask;
    // A release carries the click count of its press, as the system's do.
    return route(CGEventType::leftMouseUp, location, pressClickCount_);
}

void SimulatedInput::pressOtherButton(CGPoint location) {
    SimulatedDesktop::shared().setMouseLocation(location);
    GlobalMouseDownMonitor::shared().report(location);
}

void SimulatedInput::loseRelease() {
    pressedButtons_ &= ~kLeftMouseButtonMask;
}

void SimulatedInput::movePointer(CGPoint location) {
    SimulatedDesktop::shared().setMouseLocation(location);
    monitors_.signal(applicationActive_ ? MouseMonitorScope::local : MouseMonitorScope::global);
}

void SimulatedInput::timeOutTap() {
    const std::vector<std::weak_ptr<Tap>> taps = taps_;
    for (const auto& weak : taps) {
        if (const auto tap = weak.lock(); tap && tap->enabled) {
            tap->enabled = false;
            tap->callback(CGEventType::tapDisabledByTimeout,
                          CGEvent{CGEventType::tapDisabledByTimeout, {}, 0});
        }
    }
}

void SimulatedInput::setApplicationActive(bool active) {
    if (active == applicationActive_) {
        return;
    }
    applicationActive_ = active;
    NotificationCenter::defaultCenter().post(active ? NSApplicationDidBecomeActiveNotification
                                                    : NSApplicationDidResignActiveNotification);
}

void SimulatedInput::activateIgnoringOtherApps() {
    ++activationRequests;
    setApplicationActive(true);
}

MouseMonitorToken SimulatedInput::addMouseMovedMonitor(MouseMonitorScope scope,
                                                       std::function<void()> handler) {
    return monitors_.add(scope, std::move(handler));
}

void SimulatedInput::removeMonitor(MouseMonitorToken token) {
    monitors_.remove(token);
}

int SimulatedInput::monitorCount(MouseMonitorScope scope) const {
    return monitors_.count(scope);
}

} // namespace platform::sim
