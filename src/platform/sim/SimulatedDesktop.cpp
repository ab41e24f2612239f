/*
 * Keeps a whole pretend desktop in memory: applications by pid, windows by number, displays and a
 * background picture, with calls that change it and calls that answer accessibility, window-list
 * and screen queries from it. One mutex guards this state; the methods lock it and call one
 * another, so it must let the same thread lock twice, while the small lookup helpers expect it
 * held. Stacking is a list of window numbers, front first, sorted by layer only when read through
 * windowNumbers(). Changes are made before their notification is posted, so an observer that asks
 * back sees the new state.
 */
#include "platform/sim/SimulatedDesktop.h"

#include "platform/AXConstants.h"
#include "platform/AXObserver.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/Workspace.h"

#include <algorithm>
#include <cmath>

namespace platform::sim {

namespace {

const char* const kScreenRecordingDenied = "The screen-recording permission is not granted";

bool isFinite(CGPoint point) {
    return std::isfinite(point.x) && std::isfinite(point.y);
}
bool isFinite(CGSize size) {
    return std::isfinite(size.width) && std::isfinite(size.height);
}

// A real application never reports a negative size, and raises one below its minimum to it.
// NaN passes through unchanged: the desktop reports what a misbehaving application gives.
double atLeast(double requested, double minimum) {
    // Any comparison with NaN is false, so NaN takes the second branch and comes back as
    // requested.
    return requested < minimum ? minimum : requested;
}

void postWorkspace(const char* name, const RunningApplication& application) {
    NotificationCenter::workspaceCenter().post(name, {}, Workspace::userInfo(application));
}

// The handle carries identity only. Hidden state, policy and icon are looked up by pid when asked
// for, so a handle kept after termination gets the answers for an unknown pid.
RunningApplication handleOf(const SimApplication& details) {
    return RunningApplication(details.pid, details.bundleIdentifier, details.localizedName);
}

} // namespace

SimulatedDesktop::SimulatedDesktop() {
    // The visible frame is given in the flipped screen space, where y grows upwards, so a height
    // of 875 out of 900 leaves a strip of 25 free at the top.
    displays_.push_back(SimDisplay{1, CGRect(0, 0, 1440, 900), CGRect(0, 0, 1440, 875)});
    mainDisplay_ = 1;
}

SimulatedDesktop& SimulatedDesktop::shared() {
    return SharedInstances::get<SimulatedDesktop>();
}

// The pid need not belong to a known application; the set is read only by canCreateObserver().
void SimulatedDesktop::setObserverCreationFails(int32_t pid, bool fails) {
    std::lock_guard lock(mutex_);
    if (fails) {
        failingObserverPids_.insert(pid);
    } else {
        failingObserverPids_.erase(pid);
    }
}

// ---- Applications

SimulatedDesktop::App* SimulatedDesktop::findApp(int32_t pid) {
    // Takes no lock of its own: the caller holds the mutex for as long as it uses the pointer,
    // since termination erases the entry.
    auto it = apps_.find(pid);
    return it == apps_.end() ? nullptr : &it->second;
}

const SimulatedDesktop::App* SimulatedDesktop::findApp(int32_t pid) const {
    auto it = apps_.find(pid);
    return it == apps_.end() ? nullptr : &it->second;
}

// Adds the application silently, as one that was already running; launchApplication() is the
// variant that notifies. Pid 0 is refused because it marks windows without an owner.
bool SimulatedDesktop::addApplication(const SimApplication& application) {
    std::lock_guard lock(mutex_);
    if (application.pid == 0 || apps_.contains(application.pid)) {
        return false;
    }
    // The counter only grows, so the order of launching survives terminations and does not depend
    // on pids.
    apps_.emplace(application.pid, App{application, nextLaunchOrder_++});
    return true;
}

bool SimulatedDesktop::launchApplication(const SimApplication& application) {
    std::lock_guard lock(mutex_);
    // This locks the mutex a second time on the same thread. Holding it from the outer call on
    // keeps other threads from changing the application between the insertion and the
    // notification.
    if (!addApplication(application)) {
        return false;
    }
    postWorkspace(NSWorkspaceDidLaunchApplicationNotification, handleOf(application));
    return true;
}

bool SimulatedDesktop::terminateApplication(int32_t pid) {
    std::lock_guard lock(mutex_);
    const App* app = findApp(pid);
    if (!app) {
        return false;
    }
    // Copied now because the details go with the map entry below, and the notification still has
    // to name the application.
    const RunningApplication handle = handleOf(app->details);
    // The stacking list has to be filtered before the windows are erased: the predicate finds each
    // owner through windows_.at(), which throws for a number already gone.
    std::erase_if(stacking_, [&](uint32_t number) { return windows_.at(number).ownerPID == pid; });
    std::erase_if(windows_, [&](const auto& entry) { return entry.second.ownerPID == pid; });
    if (activePid_ == pid) {
        activePid_.reset();
    }
    apps_.erase(pid);
    postWorkspace(NSWorkspaceDidTerminateApplicationNotification, handle);
    return true;
}

// Hiding posts no notification and leaves the windows in their stacking places; isOnScreen() reads
// the flag. A hidden application gives up being active, and no other one is made active in its
// stead.
bool SimulatedDesktop::hideApplication(int32_t pid) {
    std::lock_guard lock(mutex_);
    App* app = findApp(pid);
    if (!app) {
        return false;
    }
    app->details.hidden = true;
    if (activePid_ == pid) {
        activePid_.reset();
    }
    return true;
}

bool SimulatedDesktop::unhideApplication(int32_t pid) {
    std::lock_guard lock(mutex_);
    App* app = findApp(pid);
    if (!app) {
        return false;
    }
    // Only a real change is announced; unhiding a visible application still returns true. The
    // application does not become active again by this.
    if (app->details.hidden) {
        app->details.hidden = false;
        postWorkspace(NSWorkspaceDidUnhideApplicationNotification, handleOf(app->details));
    }
    return true;
}

bool SimulatedDesktop::activateApplication(int32_t pid,
                                           RunningApplication::ActivationOption option) {
    std::lock_guard lock(mutex_);
    const App* app = findApp(pid);
    if (!app) {
        return false;
    }
    if (option == RunningApplication::ActivationOption::activateAllWindows) {
        // Collected front to back, so the application's windows keep their order among themselves.
        // With a stacking of 7, 3, 9 where 3 and 9 are its own, the result is 3, 9, 7.
        std::vector<uint32_t> own;
        for (uint32_t number : stacking_) {
            if (windows_.at(number).ownerPID == pid) {
                own.push_back(number);
            }
        }
        // Without the all-windows option only the focused window comes forward, and an application
        // whose windows are all minimized raises none but still becomes active.
        raise(own);
    } else if (auto front = focusedWindow(pid)) {
        raise({*front});
    }
    // Activating the active application again restacks its windows but posts nothing. The raise
    // comes first, so observers of the activation see the new stacking.
    if (activePid_ != pid) {
        activePid_ = pid;
        postWorkspace(NSWorkspaceDidActivateApplicationNotification, handleOf(app->details));
    }
    return true;
}

// Holds for later resizes only; windows already smaller keep their frames.
void SimulatedDesktop::setMinimumWindowSize(int32_t pid, CGSize size) {
    std::lock_guard lock(mutex_);
    if (App* app = findApp(pid)) {
        app->details.minimumWindowSize = size;
    }
}

void SimulatedDesktop::setIcon(int32_t pid, std::optional<QImage> icon) {
    std::lock_guard lock(mutex_);
    if (App* app = findApp(pid)) {
        app->details.icon = std::move(icon);
    }
}

// ---- Windows

SimWindow* SimulatedDesktop::findWindow(uint32_t number) {
    auto it = windows_.find(number);
    return it == windows_.end() ? nullptr : &it->second;
}

const SimWindow* SimulatedDesktop::findWindow(uint32_t number) const {
    auto it = windows_.find(number);
    return it == windows_.end() ? nullptr : &it->second;
}

SimWindow* SimulatedDesktop::windowOf(const AXUIElement& element) {
    // The token is wider than a window number, so the range is checked before the cast: 4294967297
    // would otherwise be cut down to window 1.
    if (element.kind() != AXUIElement::Kind::window || element.token() > UINT32_MAX) {
        return nullptr;
    }
    SimWindow* window = findWindow(static_cast<uint32_t>(element.token()));
    // The pid in the element must match the window's owner, so an element built for one
    // application cannot reach another's window. Windows without an owner have no element at all.
    return window && window->ownerPID != 0 && window->ownerPID == element.processID() ? window
                                                                                      : nullptr;
}

// Gives an empty element both for an unknown number and for an ownerless window.
AXUIElement SimulatedDesktop::windowElement(uint32_t number) const {
    std::lock_guard lock(mutex_);
    const SimWindow* window = findWindow(number);
    return window && window->ownerPID != 0 ? AXUIElement::window(window->ownerPID, number)
                                           : AXUIElement();
}

// Finds the owner through the window table, so it works only while the window is still listed.
// Ownerless windows post nothing, as there is no element to name them.
void SimulatedDesktop::post(uint32_t number, const char* notification) const {
    const SimWindow* window = findWindow(number);
    if (window && window->ownerPID != 0) {
        AXNotificationHub::shared().post(AXUIElement::window(window->ownerPID, number),
                                         notification);
    }
}

// Returns 0 for an unknown pid, and also when the requested number is taken, so 0 is never a
// window's number.
uint32_t SimulatedDesktop::addWindow(int32_t pid, SimWindow window) {
    std::lock_guard lock(mutex_);
    return findApp(pid) ? insertWindow(pid, std::move(window)) : 0;
}

uint32_t SimulatedDesktop::addOwnerlessWindow(SimWindow window) {
    std::lock_guard lock(mutex_);
    return insertWindow(0, std::move(window));
}

uint32_t SimulatedDesktop::insertWindow(int32_t pid, SimWindow window) {
    if (window.number == 0) {
        // Skips numbers that callers chose themselves, and 0 should the counter wrap round. With 5
        // and 6 taken and the counter at 5, the window gets 7 and the counter moves on to 8.
        while (windows_.contains(nextWindowNumber_) || nextWindowNumber_ == 0) {
            ++nextWindowNumber_;
        }
        window.number = nextWindowNumber_++;
    } else if (windows_.contains(window.number)) {
        return 0;
    }
    window.ownerPID = pid;
    const uint32_t number = window.number;
    windows_.emplace(number, std::move(window));
    // The beginning of the list is the front, so a new window starts in front of the others in its
    // layer. Each number in windows_ must stand here exactly once, as readers look it up without
    // checking.
    stacking_.insert(stacking_.begin(), number);
    post(number, kAXWindowCreatedNotification);
    return number;
}

// True means that the window exists, not that it moved: an equal origin posts no notification.
bool SimulatedDesktop::moveWindow(uint32_t number, CGPoint origin) {
    std::lock_guard lock(mutex_);
    SimWindow* window = findWindow(number);
    if (!window) {
        return false;
    }
    if (!(window->frame.origin == origin)) {
        window->frame.origin = origin;
        post(number, kAXWindowMovedNotification);
    }
    return true;
}

bool SimulatedDesktop::resizeWindow(uint32_t number, CGSize size) {
    std::lock_guard lock(mutex_);
    SimWindow* window = findWindow(number);
    if (!window) {
        return false;
    }
    const App* app = findApp(window->ownerPID);
    const CGSize minimum = app ? app->details.minimumWindowSize : CGSize();
    // A negative minimum counts as 0, so a negative request never gets through. With a minimum of
    // 200 by 100, a request for 50 by 300 is granted 200 by 300.
    const CGSize granted(atLeast(size.width, std::max(minimum.width, 0.0)),
                         atLeast(size.height, std::max(minimum.height, 0.0)));
    // Compared with the granted size, not the requested one: asking again for less than the
    // minimum changes nothing and posts nothing.
    if (!(window->frame.size == granted)) {
        window->frame.size = granted;
        post(number, kAXWindowResizedNotification);
    }
    return true;
}

bool SimulatedDesktop::setMinimized(uint32_t number, bool minimized) {
    std::lock_guard lock(mutex_);
    SimWindow* window = findWindow(number);
    if (!window) {
        return false;
    }
    if (window->minimized != minimized) {
        window->minimized = minimized;
        // Minimizing leaves the window's stacking place alone; the readers that care skip it by
        // its flag.
        if (!minimized) {
            // A window coming back from the Dock comes back in front.
            raise({number});
        }
        post(number,
             minimized ? kAXWindowMiniaturizedNotification : kAXWindowDeminiaturizedNotification);
    }
    return true;
}

// Changes the flag alone: the frame stays as it was and no notification is posted.
bool SimulatedDesktop::setFullScreen(uint32_t number, bool fullScreen) {
    std::lock_guard lock(mutex_);
    SimWindow* window = findWindow(number);
    if (!window) {
        return false;
    }
    window->fullScreen = fullScreen;
    return true;
}

bool SimulatedDesktop::setTitle(uint32_t number, const std::string& title) {
    std::lock_guard lock(mutex_);
    SimWindow* window = findWindow(number);
    if (!window) {
        return false;
    }
    if (window->title != title) {
        window->title = title;
        post(number, kAXTitleChangedNotification);
    }
    return true;
}

// Holds one attribute for each window, so a second call replaces the first, and an empty name
// lifts the refusal. Only setAttributeValue() consults it; moveWindow() and the other direct calls
// still work.
void SimulatedDesktop::setRefusedAttribute(uint32_t number, const std::string& attribute) {
    std::lock_guard lock(mutex_);
    if (attribute.empty()) {
        refusedAttributes_.erase(number);
    } else {
        refusedAttributes_[number] = attribute;
    }
}

bool SimulatedDesktop::setLayer(uint32_t number, int32_t layer) {
    std::lock_guard lock(mutex_);
    SimWindow* window = findWindow(number);
    if (!window) {
        return false;
    }
    // The stacking list needs no change, since windowNumbers() sorts by the current layers on each
    // call.
    window->layer = layer;
    return true;
}

bool SimulatedDesktop::closeWindow(uint32_t number) {
    std::lock_guard lock(mutex_);
    SimWindow* window = findWindow(number);
    if (!window) {
        return false;
    }
    // Built before the erase, which leaves the window pointer dangling. It is posted directly
    // because post() would no longer find the window.
    const AXUIElement element = AXUIElement::window(window->ownerPID, number);
    windows_.erase(number);
    std::erase(stacking_, number);
    AXNotificationHub::shared().post(element, kAXUIElementDestroyedNotification);
    return true;
}

bool SimulatedDesktop::bringToFront(uint32_t number) {
    std::lock_guard lock(mutex_);
    if (!findWindow(number)) {
        return false;
    }
    raise({number});
    return true;
}

// Takes the numbers out of the list and puts them back at the front in the order given: raising 7,
// 2 in a stacking of 4, 2, 7 gives 7, 2, 4. The numbers must be those of existing windows, because
// nothing here checks them and later lookups would throw. A raise moves a window within its layer
// only, as readers put higher layers first.
void SimulatedDesktop::raise(const std::vector<uint32_t>& numbers) {
    std::erase_if(stacking_, [&](uint32_t number) {
        return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
    });
    stacking_.insert(stacking_.begin(), numbers.begin(), numbers.end());
}

std::optional<SimWindow> SimulatedDesktop::window(uint32_t number) const {
    std::lock_guard lock(mutex_);
    const SimWindow* window = findWindow(number);
    return window ? std::optional<SimWindow>(*window) : std::nullopt;
}

std::vector<uint32_t> SimulatedDesktop::windowNumbers() const {
    std::lock_guard lock(mutex_);
    // Layers are looked up once per window rather than once per comparison: the scan asks for
    // this list once per window it checks.
    std::vector<std::pair<int32_t, uint32_t>> layered;
    layered.reserve(stacking_.size());
    for (uint32_t number : stacking_) {
        layered.emplace_back(windows_.at(number).layer, number);
    }
    // The sort must be stable, since equal layers have to keep their raise order. With 5 and 8 on
    // layer 0 and 6 on layer 3, a stacking of 5, 6, 8 reads as 6, 5, 8.
    std::stable_sort(layered.begin(), layered.end(),
                     [](const auto& lhs, const auto& rhs) { return lhs.first > rhs.first; });
    std::vector<uint32_t> ordered;
    ordered.reserve(layered.size());
    for (const auto& entry : layered) {
        ordered.push_back(entry.second);
    }
    return ordered;
}

bool SimulatedDesktop::isOnScreen(const SimWindow& window) const {
    // An ownerless window has no application that could hide it, so only its minimized flag counts
    // for it.
    const App* app = findApp(window.ownerPID);
    return !window.minimized && !(app && app->details.hidden);
}

// There is no stored focus: the frontmost window that is not minimized is the focused one, and it
// changes with each raise, layer change or close. A hidden application still has a focused window
// by this rule.
std::optional<uint32_t> SimulatedDesktop::focusedWindow(int32_t pid) const {
    for (uint32_t number : windowNumbers()) {
        const SimWindow& window = windows_.at(number);
        if (window.ownerPID == pid && !window.minimized) {
            return number;
        }
    }
    return std::nullopt;
}

// ---- Screens

void SimulatedDesktop::setDisplays(std::vector<SimDisplay> displays) {
    std::lock_guard lock(mutex_);
    displays_ = std::move(displays);
    // The first display becomes the main one, which discards an earlier setMainDisplay(). An empty
    // list leaves no main display.
    mainDisplay_ = displays_.empty() ? std::nullopt : std::optional(displays_.front().displayID);
    NotificationCenter::defaultCenter().post(NSApplicationDidChangeScreenParametersNotification);
}

// An id that no display has is accepted, and mainScreen() then returns none.
void SimulatedDesktop::setMainDisplay(std::optional<uint32_t> displayID) {
    std::lock_guard lock(mutex_);
    mainDisplay_ = displayID;
}

NSScreen SimulatedDesktop::toScreen(const SimDisplay& display) const {
    // The flip uses the height of the first display, whichever one is set as main, so that all
    // screens share one origin.
    const double primaryHeight = displays_.empty() ? 0.0 : displays_.front().bounds.height();
    NSScreen screen;
    screen.displayID = display.displayID;
    screen.frame = display.bounds.yFlipped(primaryHeight);
    // The visible frame is taken as already flipped, unlike the bounds; an empty one means that
    // the whole screen is usable.
    screen.visibleFrame = display.visibleFrame.isEmpty() ? screen.frame : display.visibleFrame;
    return screen;
}

std::vector<NSScreen> SimulatedDesktop::screens() {
    std::lock_guard lock(mutex_);
    std::vector<NSScreen> result;
    for (const SimDisplay& display : displays_) {
        result.push_back(toScreen(display));
    }
    return result;
}

std::optional<NSScreen> SimulatedDesktop::mainScreen() {
    std::lock_guard lock(mutex_);
    for (const SimDisplay& display : displays_) {
        // An empty optional equals no id, so without a main display the loop runs through and the
        // result is none.
        if (mainDisplay_ == display.displayID) {
            return toScreen(display);
        }
    }
    return std::nullopt;
}

std::vector<uint32_t> SimulatedDesktop::activeDisplays() {
    std::lock_guard lock(mutex_);
    std::vector<uint32_t> ids;
    for (const SimDisplay& display : displays_) {
        ids.push_back(display.displayID);
    }
    return ids;
}

// An unknown id gives the zero rectangle, not an error.
CGRect SimulatedDesktop::displayBounds(uint32_t displayID) {
    std::lock_guard lock(mutex_);
    for (const SimDisplay& display : displays_) {
        if (display.displayID == displayID) {
            return display.bounds;
        }
    }
    return CGRect::zero();
}

void SimulatedDesktop::setDesktopBackground(std::optional<QImage> picture) {
    {
        // The inner scope releases this lock before the notification is posted.
        std::lock_guard lock(mutex_);
        desktopBackground_ = std::move(picture);
    }
    NotificationCenter::defaultCenter().post(DesktopBackgroundDidChangeNotification);
}

std::optional<QImage> SimulatedDesktop::desktopBackgroundImage(QSize fitInto) {
    std::lock_guard lock(mutex_);
    // A picture is only ever scaled down. One of 4000 by 2000 asked to fit 1000 by 1000 comes back
    // as 1000 by 500, while a smaller one, or a request with an invalid size, returns the picture
    // as stored.
    if (!desktopBackground_ || !fitInto.isValid() ||
        (desktopBackground_->width() <= fitInto.width() &&
         desktopBackground_->height() <= fitInto.height())) {
        return desktopBackground_;
    }
    return desktopBackground_->scaled(fitInto, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// ---- Accessibility

AXError SimulatedDesktop::validateElement(const AXUIElement& element) {
    // The other accessibility calls run this first under the same lock, so after success they can
    // dereference the application or window without a further test.
    std::lock_guard lock(mutex_);
    switch (element.kind()) {
    case AXUIElement::Kind::none:
        return AXError::illegalArgument;
    case AXUIElement::Kind::systemWide:
        return AXError::success;
    case AXUIElement::Kind::application:
        return findApp(element.processID()) ? AXError::success : AXError::invalidUIElement;
    case AXUIElement::Kind::window:
        return windowOf(element) ? AXError::success : AXError::invalidUIElement;
    }
    return AXError::invalidUIElement;
}

// Tells two kinds of absence apart: noValue means that the element has the attribute but nothing
// to put in it, such as an application without a name, and attributeUnsupported that this kind of
// element does not know it.
AXResult<AXAttributeValue> SimulatedDesktop::copyAttributeValue(const AXUIElement& element,
                                                                const std::string& attribute) {
    std::lock_guard lock(mutex_);
    if (AXError error = validateElement(element); error != AXError::success) {
        return {error, {}};
    }
    auto value = [](AXAttributeValue v) {
        return AXResult<AXAttributeValue>{AXError::success, v};
    };
    const AXResult<AXAttributeValue> noValue{AXError::noValue, {}};
    auto focusedIn = [&](int32_t pid) -> AXResult<AXAttributeValue> {
        if (auto number = focusedWindow(pid)) {
            return value(AXUIElement::window(pid, *number));
        }
        return noValue;
    };

    switch (element.kind()) {
    case AXUIElement::Kind::systemWide:
        if (attribute == kAXRoleAttribute) {
            return value(std::string(kAXSystemWideRole));
        }
        if (attribute == kAXFocusedApplicationAttribute) {
            return activePid_ ? value(AXUIElement::application(*activePid_)) : noValue;
        }
        if (attribute == kAXFocusedWindowAttribute) {
            return activePid_ ? focusedIn(*activePid_) : noValue;
        }
        break;
    case AXUIElement::Kind::application: {
        const App& app = *findApp(element.processID());
        if (attribute == kAXRoleAttribute) {
            return value(std::string(kAXApplicationRole));
        }
        if (attribute == kAXTitleAttribute) {
            return app.details.localizedName ? value(*app.details.localizedName) : noValue;
        }
        if (attribute == kAXWindowsAttribute) {
            std::vector<AXUIElement> list;
            // Front to back, with minimized windows included, although focusedIn() passes over
            // them.
            for (uint32_t number : windowNumbers()) {
                if (windows_.at(number).ownerPID == app.details.pid) {
                    list.push_back(AXUIElement::window(app.details.pid, number));
                }
            }
            return value(std::move(list));
        }
        if (attribute == kAXFocusedWindowAttribute) {
            return focusedIn(app.details.pid);
        }
        break;
    }
    case AXUIElement::Kind::window: {
        const SimWindow& window = *windowOf(element);
        if (attribute == kAXRoleAttribute) {
            return value(window.role);
        }
        if (attribute == kAXSubroleAttribute) {
            return window.subrole ? value(*window.subrole) : noValue;
        }
        if (attribute == kAXTitleAttribute) {
            return value(window.title);
        }
        if (attribute == kAXPositionAttribute) {
            return value(window.frame.origin);
        }
        if (attribute == kAXSizeAttribute) {
            return value(window.frame.size);
        }
        if (attribute == kAXMinimizedAttribute) {
            return value(window.minimized);
        }
        if (attribute == kAXFullScreenAttribute) {
            return value(window.fullScreen);
        }
        break;
    }
    case AXUIElement::Kind::none:
        break;
    }
    return {AXError::attributeUnsupported, {}};
}

AXError SimulatedDesktop::setAttributeValue(const AXUIElement& element,
                                            const std::string& attribute,
                                            const AXAttributeValue& value) {
    std::lock_guard lock(mutex_);
    if (AXError error = validateElement(element); error != AXError::success) {
        return error;
    }
    if (element.kind() != AXUIElement::Kind::window) {
        return AXError::attributeUnsupported;
    }
    const uint32_t number = static_cast<uint32_t>(element.token());
    // Checked before the value is looked at, so a refused attribute reports cannotComplete even
    // for a value of the wrong type.
    if (auto refused = refusedAttributes_.find(number);
        refused != refusedAttributes_.end() && refused->second == attribute) {
        return AXError::cannotComplete;
    }
    if (attribute == kAXPositionAttribute) {
        const CGPoint* point = std::get_if<CGPoint>(&value);
        // Stricter than moveWindow() itself, which takes any point: NaN and infinity are turned
        // away here.
        if (!point || !isFinite(*point)) {
            return AXError::illegalArgument;
        }
        moveWindow(number, *point);
        return AXError::success;
    }
    if (attribute == kAXSizeAttribute) {
        const CGSize* size = std::get_if<CGSize>(&value);
        if (!size || !isFinite(*size)) {
            return AXError::illegalArgument;
        }
        // Success does not promise the requested size, as the application's minimum may enlarge
        // it; a caller that needs the outcome has to read the size back.
        resizeWindow(number, *size);
        return AXError::success;
    }
    if (attribute == kAXMinimizedAttribute || attribute == kAXFullScreenAttribute) {
        const bool* flag = std::get_if<bool>(&value);
        if (!flag) {
            return AXError::illegalArgument;
        }
        if (attribute == kAXMinimizedAttribute) {
            setMinimized(number, *flag);
        } else {
            setFullScreen(number, *flag);
        }
        return AXError::success;
    }
    // Role, subrole and title belong to the application; nothing else is settable.
    return AXError::attributeUnsupported;
}

AXError SimulatedDesktop::performAction(const AXUIElement& element, const std::string& action) {
    std::lock_guard lock(mutex_);
    if (AXError error = validateElement(element); error != AXError::success) {
        return error;
    }
    // Raising changes the stacking only: it neither makes the owner active nor restores a
    // minimized window.
    if (element.kind() == AXUIElement::Kind::window && action == kAXRaiseAction) {
        raise({static_cast<uint32_t>(element.token())});
        return AXError::success;
    }
    return AXError::actionUnsupported;
}

AXResult<uint32_t> SimulatedDesktop::windowNumber(const AXUIElement& element) {
    std::lock_guard lock(mutex_);
    if (AXError error = validateElement(element); error != AXError::success) {
        return {error, 0};
    }
    // Application and system-wide elements pass validation but have no window number.
    if (element.kind() != AXUIElement::Kind::window) {
        return {AXError::illegalArgument, 0};
    }
    return {AXError::success, static_cast<uint32_t>(element.token())};
}

AXError SimulatedDesktop::canCreateObserver(int32_t pid) {
    std::lock_guard lock(mutex_);
    return failingObserverPids_.contains(pid) ? AXError::failure : AXError::success;
}

// ---- Running applications

std::vector<RunningApplication> SimulatedDesktop::runningApplications() {
    std::lock_guard lock(mutex_);
    std::vector<const App*> ordered;
    for (const auto& [pid, app] : apps_) {
        ordered.push_back(&app);
    }
    // The map's own order says nothing about launches, so the recorded counter decides.
    std::sort(ordered.begin(), ordered.end(),
              [](const App* lhs, const App* rhs) { return lhs->launchOrder < rhs->launchOrder; });
    std::vector<RunningApplication> result;
    for (const App* app : ordered) {
        result.push_back(handleOf(app->details));
    }
    return result;
}

std::optional<RunningApplication> SimulatedDesktop::runningApplication(int32_t pid) {
    std::lock_guard lock(mutex_);
    const App* app = findApp(pid);
    return app ? std::optional(handleOf(app->details)) : std::nullopt;
}

RunningApplication::ActivationPolicy SimulatedDesktop::activationPolicy(int32_t pid) {
    std::lock_guard lock(mutex_);
    const App* app = findApp(pid);
    // An unknown pid counts as a regular application, so this answer does not show that the
    // application exists.
    return app ? app->details.activationPolicy : RunningApplication::ActivationPolicy::regular;
}

bool SimulatedDesktop::isHidden(int32_t pid) {
    std::lock_guard lock(mutex_);
    const App* app = findApp(pid);
    return app && app->details.hidden;
}

bool SimulatedDesktop::isActive(int32_t pid) {
    std::lock_guard lock(mutex_);
    return activePid_ == pid && findApp(pid);
}

std::optional<QImage> SimulatedDesktop::icon(int32_t pid) {
    std::lock_guard lock(mutex_);
    const App* app = findApp(pid);
    return app ? app->details.icon : std::nullopt;
}

// This and the three calls below share the code of the methods that drive the simulation, so a
// request made through them has the same effects and notifications.
bool SimulatedDesktop::activate(int32_t pid, RunningApplication::ActivationOption option) {
    return activateApplication(pid, option);
}

bool SimulatedDesktop::hide(int32_t pid) {
    return hideApplication(pid);
}

bool SimulatedDesktop::unhide(int32_t pid) {
    return unhideApplication(pid);
}

bool SimulatedDesktop::terminate(int32_t pid) {
    return terminateApplication(pid);
}

// ---- Window list and shareable content

std::optional<std::vector<CGWindowInfo>> SimulatedDesktop::windowList(CGWindowListOption option) {
    // The simulated list can always be had, so the optional is never empty; with no windows it
    // holds an empty list.
    std::lock_guard lock(mutex_);
    std::vector<CGWindowInfo> list;
    for (uint32_t number : windowNumbers()) {
        const SimWindow& window = windows_.at(number);
        const bool onScreen = isOnScreen(window);
        if (option == CGWindowListOption::onScreenOnly && !onScreen) {
            continue;
        }
        const App* app = findApp(window.ownerPID);
        CGWindowInfo info;
        info.number = number;
        info.ownerPID = window.ownerPID;
        // The owner's name stays empty for an ownerless window and for an application without a
        // name.
        info.ownerName = app && app->details.localizedName ? *app->details.localizedName : "";
        info.name = window.title;
        info.layer = window.layer;
        info.bounds = window.frame;
        info.isOnscreen = onScreen;
        info.alpha = window.alpha;
        list.push_back(std::move(info));
    }
    return list;
}

SCShareableContent::Result SimulatedDesktop::shareableContent(bool onScreenWindowsOnly) {
    std::lock_guard lock(mutex_);
    // Only this query depends on the permission; windowList() answers without it.
    if (!screenRecordingAllowed_) {
        return {std::nullopt, kScreenRecordingDenied};
    }
    SCShareableContent content;
    for (uint32_t number : windowNumbers()) {
        const SimWindow& window = windows_.at(number);
        const bool onScreen = isOnScreen(window);
        if (onScreenWindowsOnly && !onScreen) {
            continue;
        }
        SCWindow entry;
        entry.windowID = number;
        entry.frame = window.frame;
        entry.title = window.title;
        entry.windowLayer = window.layer;
        entry.isOnScreen = onScreen;
        // An ownerless window is still listed, with its owning application left unset.
        if (const App* app = findApp(window.ownerPID)) {
            entry.owningApplication =
                SCRunningApplication{window.ownerPID, app->details.bundleIdentifier.value_or(""),
                                     app->details.localizedName.value_or("")};
        }
        content.windows.push_back(std::move(entry));
    }
    for (const SimDisplay& display : displays_) {
        // The bounds go out as stored, from the top left like the window frames, and not flipped
        // as in toScreen().
        content.displays.push_back(SCDisplay{display.displayID, display.bounds});
    }
    return {std::move(content), {}};
}

} // namespace platform::sim
