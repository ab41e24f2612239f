#include "NativeDesktopLayer/DesktopControl/MouseEventTapManager.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/BlurWindowController.h"
#include "NativeDesktopLayer/DesktopControl/DesktopOcclusion.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "QvnShared/PanInfo.h"
#include "platform/Dispatch.h"
#include "platform/EventTap.h"
#include "platform/LayerHostWindow.h"
#include "platform/NSApplication.h"
#include "platform/NSEvent.h"
#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

using platform::CGEvent;
using platform::CGEventTapDecision;
using platform::CGEventType;
using platform::CGPoint;
using platform::CGRect;
using platform::NSEvent;
namespace dispatch = platform::dispatch;

namespace {

// The dynamic type's name without namespaces, as the log lines name handlers.
template <class T> std::string typeName(const T& object) {
    const char* mangled = typeid(object).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    if (const auto colon = name.rfind("::"); colon != std::string::npos) {
        name = name.substr(colon + 2);
    }
    return name;
}

// The window number of the desktop layer's window while it shows; 0 otherwise.
uint64_t shownLayerWindow() {
    if (!platform::SharedInstances::exists<BackgroundLayerController>()) {
        return 0;
    }
    const std::shared_ptr<BackgroundWindow> layer = BackgroundLayerController::shared().window;
    // A window without a handle has none yet, and asking for its number would make one.
    if (!layer || layer->hostWindow().handle() == nullptr || !layer->hostWindow().isVisible()) {
        return 0;
    }
    return static_cast<uint64_t>(layer->hostWindow().winId());
}

} // namespace

MouseEventTapManager& MouseEventTapManager::shared() {
    return platform::SharedInstances::get<MouseEventTapManager>();
}

MouseEventTapManager::MouseEventTapManager() {
    const std::weak_ptr<int> alive = lifetime_;
    mouseMovedSource = std::make_unique<dispatch::UserDataAddSource>([this, alive](uint64_t) {
        if (!alive.expired()) {
            handleMouseMovedSignal();
        }
    });
    installTap();
    setupMouseMovedMonitoring();
    qvnshared::PanInfo::setChangeObserver(&MouseEventTapManager::pressRegionsMayHaveChanged);
}

MouseEventTapManager::~MouseEventTapManager() {
    qvnshared::PanInfo::setChangeObserver(nullptr);
    lifetime_.reset();
    mouseMovedSource->cancel();
    if (localMouseMovedMonitor != 0) {
        NSEvent::removeMonitor(localMouseMovedMonitor);
    }
    if (globalMouseMovedMonitor != 0) {
        NSEvent::removeMonitor(globalMouseMovedMonitor);
    }
}

void MouseEventTapManager::registerHandler(MouseEventHandler& handler) {
    if (std::find(handlers_.begin(), handlers_.end(), &handler) != handlers_.end()) {
        qvncore::Logger::warn("MouseEventTapManager: Ignoring duplicate handler registration (" +
                              typeName(handler) + ")");
        return;
    }
    handlers_.push_back(&handler);
    pressRegionsMayHaveChanged();
    std::stable_sort(handlers_.begin(), handlers_.end(),
                     [](const MouseEventHandler* lhs, const MouseEventHandler* rhs) {
                         return lhs->priority() > rhs->priority();
                     });
    qvncore::Logger::info("MouseEventTapManager: Registered handler " + typeName(handler) +
                          " priority=" + std::to_string(handler.priority()));
}

void MouseEventTapManager::registerObserver(MouseEventTapObserver& observer) {
    if (std::find(observers_.begin(), observers_.end(), &observer) != observers_.end()) {
        qvncore::Logger::warn("MouseEventTapManager: Ignoring duplicate observer registration (" +
                              typeName(observer) + ")");
        return;
    }
    observers_.push_back(&observer);
    qvncore::Logger::info("MouseEventTapManager: Registered observer " + typeName(observer));
}

void MouseEventTapManager::forget(const void* handlerOrObserver) {
    std::erase_if(handlers_, [&](const MouseEventHandler* h) {
        return dynamic_cast<const void*>(h) == handlerOrObserver;
    });
    std::erase_if(observers_, [&](const MouseEventTapObserver* o) {
        return dynamic_cast<const void*>(o) == handlerOrObserver;
    });
    if (activeHandler_ && dynamic_cast<const void*>(activeHandler_) == handlerOrObserver) {
        activeHandler_ = nullptr;
    }
    pressRegionsMayHaveChanged();
}

// ---- Press regions

void MouseEventTapManager::pressRegionsMayHaveChanged() {
    if (!platform::SharedInstances::exists<MouseEventTapManager>()) {
        return;
    }
    // At once, not on a later turn: the main thread may stall before it gets to one, and a
    // press on what just appeared would be passed on meanwhile.
    shared().publishPressRegions();
}

void MouseEventTapManager::publishPressRegions() {
    if (!eventTap) {
        return;
    }
    std::vector<CGRect> regions;
    for (MouseEventHandler* handler : handlers_) {
        const std::vector<CGRect> own = handler->pressRegions();
        regions.insert(regions.end(), own.begin(), own.end());
    }
    const uint64_t layerWindow = shownLayerWindow();
    if (regions == published_ && layerWindow == publishedWindow_ && publishedOnce_) {
        return;
    }
    published_ = std::move(regions);
    publishedWindow_ = layerWindow;
    publishedOnce_ = true;
    eventTap->setPressRegionsWindow(publishedWindow_);
    eventTap->setPressRegions(published_);
}

// ---- The tap

void MouseEventTapManager::installTapIfMissing() {
    if (!eventTap) {
        installTap();
    }
}

void MouseEventTapManager::installTap() {
    const uint64_t mask = platform::CGEventMaskBit(CGEventType::leftMouseDown) |
                          platform::CGEventMaskBit(CGEventType::leftMouseUp) |
                          platform::CGEventMaskBit(CGEventType::leftMouseDragged);
    const std::weak_ptr<int> alive = lifetime_;
    eventTap =
        platform::CGEventTapCreate(mask, [this, alive](CGEventType type, const CGEvent& event) {
            if (alive.expired()) {
                return CGEventTapDecision::passOn;
            }
            if (type == CGEventType::tapDisabledByTimeout ||
                type == CGEventType::tapDisabledByUserInput) {
                handleTapDisabled(type);
                return CGEventTapDecision::passOn;
            }
            return handleEvent(type, event);
        });
    if (!eventTap) {
        qvncore::Logger::error("MouseEventTapManager: Failed to create CGEvent tap");
        return;
    }
    platform::CGEventTapEnable(*eventTap, true);
    publishedOnce_ = false;
    publishPressRegions();
    qvncore::Logger::info("MouseEventTapManager: Installed CGEvent tap");
}

void MouseEventTapManager::handleTapDisabled(CGEventType type) {
    if (!eventTap) {
        return;
    }
    const char* reason = type == CGEventType::tapDisabledByTimeout     ? "timeout"
                         : type == CGEventType::tapDisabledByUserInput ? "userInput"
                                                                       : "unknown";
    qvncore::Logger::info(std::string("MouseEventTapManager: CGEvent tap disabled (") + reason +
                          "); re-enabling");
    platform::CGEventTapEnable(*eventTap, true);
}

CGEventTapDecision MouseEventTapManager::handleEvent(CGEventType type, const CGEvent& event) {
    const CGPoint point = event.unflippedLocation;
    switch (type) {
    case CGEventType::leftMouseDown:
        notifyObservers(type, point, event);
        if (activeHandler_) {
            qvncore::Logger::warn(
                "MouseEventTapManager: Clearing stale active handler on new mouseDown");
            endPressWithoutRelease();
        }
        if (event.listenOnly) {
            // It lay outside every handler's press regions and went on already.
            return CGEventTapDecision::passOn;
        }
        if (isOverAppWindow(point)) {
            return CGEventTapDecision::passOn;
        }
        return routeToHandlers(point, type) ? CGEventTapDecision::swallow
                                            : CGEventTapDecision::passOn;
    case CGEventType::leftMouseDragged:
    case CGEventType::leftMouseUp:
        notifyObservers(type, point, event);
        if (activeHandler_) {
            routeToHandlers(point, type);
            return CGEventTapDecision::swallow;
        }
        return CGEventTapDecision::passOn;
    default:
        return CGEventTapDecision::passOn;
    }
}

bool MouseEventTapManager::routeToHandlers(CGPoint point, CGEventType eventType) {
    if (MouseEventHandler* active = activeHandler_) {
        lastActivePoint_ = point;
        if (eventType == CGEventType::leftMouseUp) {
            activeHandler_ = nullptr;
            active->handleMouseUp(point);
        } else {
            active->handleMouseDragged(point);
        }
        return true;
    }
    // A snapshot: a handler may register another while it is asked.
    const std::vector<MouseEventHandler*> snapshot = handlers_;
    for (MouseEventHandler* handler : snapshot) {
        if (handler->canHandle(point) && handler->handleMouseDown(point)) {
            activeHandler_ = handler;
            ++pressSerial_;
            lastActivePoint_ = point;
            return true;
        }
    }
    return false;
}

// The release of the last press never came (another program broke the grab, the pointer left
// the screen): the handler still ends its gesture, where it last saw the pointer (the new
// press's position has nothing to do with it), so it cleans up as after a real release.
void MouseEventTapManager::endPressWithoutRelease() {
    MouseEventHandler* stale = activeHandler_;
    activeHandler_ = nullptr;
    if (stale) {
        stale->handleLostMouseUp(lastActivePoint_);
    }
}

void MouseEventTapManager::notifyObservers(CGEventType eventType, CGPoint point,
                                           const CGEvent& event) {
    const std::vector<MouseEventTapObserver*> snapshot = observers_;
    for (MouseEventTapObserver* observer : snapshot) {
        observer->mouseEventTapDidReceive(eventType, point, event);
    }
}

bool MouseEventTapManager::isOverAppWindow(CGPoint point) {
    // While another application is active a card's press belongs to the handlers, which bring
    // the card forward; while this one is, the card window takes its own clicks.
    if (!platform::NSApplication::isActive() &&
        DetachedWindowManager::shared().isPointOverDetachedWindow(point)) {
        return false;
    }
    if (DesktopOcclusion::isOverOwnWindow(point)) {
        return true;
    }
    return !BlurWindowController::shared().windows().empty();
}

// ---- Pointer movement

void MouseEventTapManager::setupMouseMovedMonitoring() {
    platform::NotificationCenter& defaults = platform::NotificationCenter::defaultCenter();
    const std::weak_ptr<int> alive = lifetime_;
    for (const char* name : {platform::NSApplicationDidBecomeActiveNotification,
                             platform::NSApplicationDidResignActiveNotification}) {
        activationObservers_.emplace_back(
            defaults, defaults.addObserver(name, platform::Delivery::mainQueue,
                                           [this, alive](const platform::Notification&) {
                                               dispatch::MainQueue::async([this, alive] {
                                                   if (!alive.expired()) {
                                                       updateMouseMovedMonitoring();
                                                   }
                                               });
                                           }));
    }
    dispatch::MainQueue::async([this, alive] {
        if (!alive.expired()) {
            updateMouseMovedMonitoring();
        }
    });
}

void MouseEventTapManager::updateMouseMovedMonitoring() {
    // Monitors may call from any thread; the source hops to the main queue and coalesces.
    auto signal = [source = mouseMovedSource.get(), alive = std::weak_ptr<int>(lifetime_)] {
        if (!alive.expired()) {
            source->add(1);
        }
    };
    if (platform::NSApplication::isActive()) {
        if (globalMouseMovedMonitor != 0) {
            NSEvent::removeMonitor(globalMouseMovedMonitor);
            globalMouseMovedMonitor = 0;
        }
        if (localMouseMovedMonitor == 0) {
            localMouseMovedMonitor = NSEvent::addLocalMonitorForMouseMoved(signal);
        }
    } else {
        if (localMouseMovedMonitor != 0) {
            NSEvent::removeMonitor(localMouseMovedMonitor);
            localMouseMovedMonitor = 0;
        }
        if (globalMouseMovedMonitor == 0) {
            globalMouseMovedMonitor = NSEvent::addGlobalMonitorForMouseMoved(signal);
        }
    }
}

void MouseEventTapManager::handleMouseMovedSignal() {
    const double now = dispatch::now();
    const double elapsed = now - lastMouseMovedTimestamp;
    if (elapsed >= mouseMovedThrottleInterval) {
        lastMouseMovedTimestamp = now;
        dispatchMouseMoved();
    } else {
        scheduleMouseMovedDispatch(mouseMovedThrottleInterval - elapsed);
    }
}

void MouseEventTapManager::scheduleMouseMovedDispatch(double delay) {
    if (isMouseMovedDispatchScheduled) {
        return;
    }
    isMouseMovedDispatchScheduled = true;
    const std::weak_ptr<int> alive = lifetime_;
    dispatch::MainQueue::asyncAfter(delay, [this, alive] {
        if (alive.expired()) {
            return;
        }
        isMouseMovedDispatchScheduled = false;
        lastMouseMovedTimestamp = dispatch::now();
        dispatchMouseMoved();
    });
}

void MouseEventTapManager::dispatchMouseMoved() {
    if (handlers_.empty()) {
        return;
    }
    // The pointer moves before it presses: whatever changed the regions without saying so, the
    // tap knows them before a press where the pointer now is.
    publishPressRegions();
    const CGPoint location = NSEvent::mouseLocation();
    if (activeHandler_) {
        // While a handler owns a press the pointer's movement is that press's drag, which the
        // handler hears of as such; a dispatch that comes now (the trailing one of movement
        // just before the press) would act on hovering in the middle of the drag, as the
        // resize cursor falling back to the arrow.
        if ((NSEvent::pressedMouseButtons() & platform::kLeftMouseButtonMask) != 0) {
            return;
        }
        // The left button is up while a handler still owns a press: its release was lost, or
        // is still on its way (the pointer is read apart from the buttons' events, and a busy
        // main thread gets to the release later). Ending the press now would cancel a drop.
        scheduleLostReleaseCheck();
        return;
    }
    const std::vector<MouseEventHandler*> snapshot = handlers_;
    for (MouseEventHandler* handler : snapshot) {
        handler->handleMouseMoved(location);
    }
}

void MouseEventTapManager::scheduleLostReleaseCheck() {
    if (lostReleaseCheckPress_ == pressSerial_) {
        return;
    }
    lostReleaseCheckPress_ = pressSerial_;
    const std::weak_ptr<int> alive = lifetime_;
    dispatch::MainQueue::asyncAfter(lostReleaseGrace, [this, alive, press = pressSerial_] {
        if (alive.expired()) {
            return;
        }
        // A press that outlives this check gets another when its button is seen up again.
        if (lostReleaseCheckPress_ == press) {
            lostReleaseCheckPress_ = 0;
        }
        if (!activeHandler_ || pressSerial_ != press ||
            (NSEvent::pressedMouseButtons() & platform::kLeftMouseButtonMask) != 0) {
            return;
        }
        qvncore::Logger::warn(
            "MouseEventTapManager: Left button is up without a mouseUp; ending the press");
        endPressWithoutRelease();
        dispatchMouseMoved();
    });
}
