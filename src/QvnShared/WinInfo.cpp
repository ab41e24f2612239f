#include "QvnShared/WinInfo.h"

#include "QvnShared/ModelState.h"
#include "QvnShared/PanInfo.h"
#include "platform/AXConstants.h"
#include "platform/LogFormat.h"
#include "platform/NSScreen.h"
#include "qvncore/Logger.h"
#include "qvncore/WindowPlaces.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qvnshared {

namespace {

using platform::AXError;

constexpr uint64_t kZOrderLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

// Outside the model state, which a reset of the shared instances rebuilds: the observer's owner
// removes it itself.
std::function<void(unsigned int)>& frontObserver() {
    static std::function<void(unsigned int)> observer;
    return observer;
}

WinInfo* find(uint64_t key) {
    if (key == 0) {
        return nullptr;
    }
    auto& map = detail::modelState().winInfoMap;
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

WinInfo* find(unsigned int windowID) {
    return find(WinInfo::keyFor(windowID));
}

// Renumbers the stamped windows 1 ... n in their current order, so the counter can go on.
uint64_t normalizeZOrder() {
    std::vector<std::pair<uint64_t, WinInfo*>> stamped;
    for (auto& [key, window] : detail::modelState().winInfoMap) {
        if (window.zOrder != 0) {
            stamped.emplace_back(window.zOrder, &window);
        }
    }
    // Equal stamps keep a fixed order (by window number) rather than the map's.
    std::sort(stamped.begin(), stamped.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->windowID < b.second->windowID;
    });
    uint64_t next = 0;
    for (auto& entry : stamped) {
        entry.second->zOrder = ++next;
    }
    return next;
}

std::optional<CGRect> readAXFrame(const AXUIElementRef& element) {
    const auto position = platform::valueAs<CGPoint>(
        platform::AXUIElementCopyAttributeValue(element, platform::kAXPositionAttribute));
    if (!position) {
        return std::nullopt;
    }
    const auto size = platform::valueAs<CGSize>(
        platform::AXUIElementCopyAttributeValue(element, platform::kAXSizeAttribute));
    if (!size) {
        return std::nullopt;
    }
    return CGRect(*position, *size);
}

} // namespace

WinInfo::WinInfo(unsigned int windowID, std::string title, int windowLayer, int processID,
                 std::string bundle, std::string name, CGRect frame)
    : windowID(windowID)
    , title(std::move(title))
    , windowLayer(windowLayer)
    , processID(processID)
    , bundle(std::move(bundle))
    , name(std::move(name))
    , rect(frame)
    , previousRect(frame)
    , originalRect(frame) {
    key = keyFor(windowID);
    if (key == 0) {
        return;
    }
    if (WinInfo* stored = find(key)) {
        stored->title = this->title;
        stored->windowLayer = this->windowLayer;
        stored->rect = frame;
        stored->previousRect = frame;
        return;
    }
    // A window that an earlier run moved (and did not live to put back) is found where that run
    // left it: its own place is the one that run kept.
    if (const auto own = qvncore::WindowPlaces::place(windowID, processID)) {
        originalRect = *own;
        qvncore::Logger::info("[WindowPlaces] window " + platform::formatWindowNumber(windowID) +
                              " goes back to its own place " + platform::formatRect(*own) +
                              " at quit, as an earlier run kept it");
    }
    // Looked up once: a window registered before its application keeps a null element.
    if (AppInfo::doesExist(processID)) {
        const AXUIElementRef appElement = AppInfo::getAppInfo(processID).getAppElement();
        if (appElement) {
            axElement = getWindowAXUIElementRef(appElement, windowID);
        }
    }
    detail::modelState().winInfoMap.emplace(key, *this);
}

std::vector<uint64_t> WinInfo::getAllKeys() {
    std::vector<uint64_t> keys;
    const auto& map = detail::modelState().winInfoMap;
    keys.reserve(map.size());
    for (const auto& entry : map) {
        keys.push_back(entry.first);
    }
    return keys;
}

bool WinInfo::doesExist(unsigned int windowID) {
    return find(windowID) != nullptr;
}

WinInfo WinInfo::getWinInfo(unsigned int windowID) {
    const WinInfo* stored = find(windowID);
    return stored ? *stored : detail::modelState().noWinInfo;
}

int WinInfo::getProcessID(unsigned int windowID) {
    const WinInfo* stored = find(windowID);
    return stored ? stored->processID : 0;
}

std::string WinInfo::getTitle(unsigned int windowID) {
    const WinInfo* stored = find(windowID);
    return stored ? stored->title : std::string();
}

std::string WinInfo::getName(unsigned int windowID) {
    const WinInfo* stored = find(windowID);
    return stored ? stored->name : std::string();
}

void WinInfo::setTitle(unsigned int windowID, std::string title) {
    if (WinInfo* stored = find(windowID)) {
        stored->title = std::move(title);
    }
}

CGRect WinInfo::getRect(unsigned int windowID) {
    const WinInfo* stored = find(windowID);
    return stored ? stored->rect : CGRect();
}

CGRect WinInfo::getPreviousRect(unsigned int windowID) {
    const WinInfo* stored = find(windowID);
    return stored ? stored->previousRect : CGRect();
}

CGRect WinInfo::getOriginalRect(unsigned int windowID) {
    const WinInfo* stored = find(windowID);
    return stored ? stored->originalRect : CGRect();
}

bool WinInfo::hasOwnPlace(unsigned int windowID) {
    const WinInfo* stored = find(windowID);
    return stored && qvncore::WindowPlaces::place(windowID, stored->processID).has_value();
}

void WinInfo::setRect(unsigned int windowID, CGRect rect) {
    if (WinInfo* stored = find(windowID)) {
        stored->rect = rect;
    }
}

namespace {

void followWithOwnPanel(unsigned int windowID, const CGRect& frame) {
    const uint64_t ownPanel = PanInfo::panelIDFromWindowID(windowID);
    if (!PanInfo::doesExist(ownPanel)) {
        return;
    }
    PanInfo panel = PanInfo::getPanInfo(ownPanel);
    panel.setWindowRect(Rect(frame));
}

} // namespace

void WinInfo::setPosition(unsigned int windowID, CGPoint position) {
    WinInfo* stored = find(windowID);
    if (stored == nullptr) {
        return;
    }
    stored->rect.origin = position;
    followWithOwnPanel(windowID, stored->rect);
}

void WinInfo::setSize(unsigned int windowID, CGSize size) {
    WinInfo* stored = find(windowID);
    if (stored == nullptr) {
        return;
    }
    stored->rect.size = size;
    followWithOwnPanel(windowID, stored->rect);
}

uint64_t WinInfo::getPanelID(unsigned int windowID) {
    const WinInfo* stored = find(windowID);
    return stored ? stored->panelID : 0;
}

void WinInfo::setPanelID(unsigned int windowID, uint64_t panelID) {
    if (WinInfo* stored = find(windowID)) {
        stored->panelID = panelID;
    }
}

void WinInfo::setTrayID(unsigned int windowID, uint64_t trayID) {
    if (WinInfo* stored = find(windowID)) {
        stored->trayID = trayID;
    }
}

uint64_t WinInfo::getZOrder(unsigned int windowID) {
    const WinInfo* stored = find(windowID);
    return stored ? stored->zOrder : 0;
}

void WinInfo::setZOrder(unsigned int windowID, uint64_t zOrder) {
    if (WinInfo* stored = find(windowID)) {
        stored->zOrder = zOrder;
    }
}

void WinInfo::bringToFront(unsigned int windowID) {
    uint64_t& counter = detail::modelState().globalZOrderCounter;
    if (counter >= kZOrderLimit) {
        counter = normalizeZOrder();
    }
    counter += 1;
    setZOrder(windowID, counter);
    if (const std::function<void(unsigned int)>& observer = frontObserver()) {
        observer(windowID);
    }
}

void WinInfo::setFrontObserver(std::function<void(unsigned int)> observer) {
    frontObserver() = std::move(observer);
}

namespace {

bool readFlag(const AXUIElementRef& element, const char* attribute) {
    return platform::valueAs<bool>(platform::AXUIElementCopyAttributeValue(element, attribute))
        .value_or(false);
}

// Where the window stands before the program moves it, with the screens around it and the
// window manager's hold on its size.
qvncore::WindowPlace ownPlace(const WinInfo& stored) {
    // Copied: setting an attribute may deliver notifications that change the registry.
    const AXUIElementRef element = stored.axElement;
    qvncore::WindowPlace place;
    place.processID = stored.processID;
    place.frame = stored.originalRect;
    for (const uint32_t display : platform::CGGetActiveDisplayList()) {
        place.screens.push_back(platform::CGDisplayBounds(display));
    }
    place.maximized = readFlag(element, platform::kAXMaximizedAttribute);
    // A maximised window's own size is known only to the window manager, which gives it back
    // when the state ends and forgets it once the window is moved in that state. The state
    // ends here (the move would end it anyway), and the size given back is the place kept: the
    // quit puts the window there and maximises it again, so that un-maximised later it has its
    // own size, not the screen's.
    if (place.maximized &&
        platform::AXUIElementSetAttributeValue(element, platform::kAXMaximizedAttribute, false) ==
            AXError::success) {
        place.frame = readAXFrame(element).value_or(place.frame);
    }
    return place;
}

} // namespace

AXError WinInfo::moveToRect(unsigned int windowID, CGRect rect, bool move, bool resize) {
    const WinInfo* stored = find(windowID);
    if (stored == nullptr) {
        return AXError::illegalArgument;
    }
    if (!stored->axElement) {
        return AXError::invalidUIElement;
    }
    // Kept before the first move, so that quitting (also in a run after a crash) puts the
    // window back where it stood, as it stood.
    if (!qvncore::WindowPlaces::place(windowID, stored->processID)) {
        const qvncore::WindowPlace place = ownPlace(*stored);
        qvncore::WindowPlaces::remember(windowID, place);
        // Found anew: taking a maximised window out of that state may have changed the registry.
        WinInfo* found = find(windowID);
        if (found == nullptr) {
            return AXError::invalidUIElement;
        }
        // A maximised window's own place is known only now.
        found->originalRect = place.frame;
        stored = found;
    }
    // The element is copied: setting an attribute may deliver notifications that change the
    // registry under a reference into it.
    const AXUIElementRef element = stored->axElement;
    if (move && resize) {
        // One step, so that the window never shows its old size at its new place.
        return platform::AXUIElementSetFrame(element, rect);
    }
    if (move) {
        const AXError result = platform::AXUIElementSetAttributeValue(
            element, platform::kAXPositionAttribute, rect.origin);
        if (result != AXError::success) {
            return result;
        }
    }
    if (!resize) {
        return AXError::success;
    }
    return platform::AXUIElementSetAttributeValue(element, platform::kAXSizeAttribute, rect.size);
}

CGRect WinInfo::getAXUIRect(unsigned int windowID) {
    const WinInfo* stored = find(windowID);
    if (stored == nullptr || !stored->axElement) {
        return CGRect();
    }
    return readAXFrame(stored->axElement).value_or(CGRect());
}

void WinInfo::eraseContainerEntry(unsigned int windowID) {
    if (find(windowID) == nullptr) {
        return;
    }
    PanInfo::getPanInfo(PanInfo::panelIDFromWindowID(windowID)).eraseContainerEntry();
    // Every registered slot, not only those up to the arrangement count: a slot registered by
    // ArrangementRects::add() before the count is raised must not keep a forgotten window.
    for (uint64_t panel : detail::registeredArrangementKeys()) {
        if (PanInfo::getWindowID(panel) == windowID) {
            PanInfo::setWindowID(panel, 0);
        }
        PanInfo::delWindowID(panel, windowID);
    }
    // Dropping the stored handle releases the element.
    detail::modelState().winInfoMap.erase(keyFor(windowID));
}

uint32_t WinInfo::getWindowID(const AXUIElementRef& element) {
    if (!element) {
        return 0;
    }
    const auto result = platform::AXUIElementGetWindow(element);
    return result.ok() ? result.value : 0;
}

void WinInfo::setPosition(const AXUIElementRef& element, CGPoint position) {
    setPosition(getWindowID(element), position);
}

void WinInfo::setSize(const AXUIElementRef& element, CGSize size) {
    setSize(getWindowID(element), size);
}

void WinInfo::setTitle(const AXUIElementRef& element, std::string title) {
    setTitle(getWindowID(element), std::move(title));
}

uint64_t WinInfo::getPanelID() const {
    const WinInfo* stored = find(key);
    return stored ? stored->panelID : 0;
}

std::string WinInfo::getTitle() const {
    const WinInfo* stored = find(key);
    return stored ? stored->title : std::string();
}

int WinInfo::getWindowLayer() const {
    const WinInfo* stored = find(key);
    return stored ? stored->windowLayer : 0;
}

int WinInfo::getProcessID() const {
    const WinInfo* stored = find(key);
    return stored ? stored->processID : 0;
}

CGRect WinInfo::getRect() const {
    const WinInfo* stored = find(key);
    return stored ? stored->rect : CGRect();
}

CGRect WinInfo::getPreviousRect() const {
    const WinInfo* stored = find(key);
    return stored ? stored->previousRect : CGRect();
}

bool WinInfo::isOnScreen() const {
    const WinInfo* stored = find(key);
    if (stored == nullptr || !stored->axElement) {
        return false;
    }
    const AXUIElementRef element = stored->axElement;
    // A failed read counts as not minimized.
    const auto minimized = platform::valueAs<bool>(
        platform::AXUIElementCopyAttributeValue(element, platform::kAXMinimizedAttribute));
    if (minimized.value_or(false)) {
        return false;
    }
    const auto frame = readAXFrame(element);
    if (!frame || !(frame->size.width > 0) || !(frame->size.height > 0)) {
        return false;
    }
    for (uint32_t display : platform::CGGetActiveDisplayList()) {
        const CGRect overlap = frame->intersection(platform::CGDisplayBounds(display));
        if (!overlap.isNull() && overlap.width() > 0 && overlap.height() > 0) {
            return true;
        }
    }
    return false;
}

AXError WinInfo::moveToRect(CGRect rect, bool move, bool resize) const {
    if (key == 0) {
        return AXError::illegalArgument;
    }
    return moveToRect(static_cast<unsigned int>(key), rect, move, resize);
}

AXUIElementRef getWindowAXUIElementRef(const AXUIElementRef& appElement, unsigned int windowID) {
    if (!appElement || windowID == 0) {
        return {};
    }
    const auto windows = platform::valueAs<std::vector<AXUIElementRef>>(
        platform::AXUIElementCopyAttributeValue(appElement, platform::kAXWindowsAttribute));
    if (!windows) {
        return {};
    }
    for (const AXUIElementRef& window : *windows) {
        const auto number = platform::AXUIElementGetWindow(window);
        if (number.ok() && number.value == windowID) {
            return window;
        }
    }
    return {};
}

} // namespace qvnshared
