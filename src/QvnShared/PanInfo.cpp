#include "QvnShared/PanInfo.h"

#include "QvnShared/IntegerArithmetic.h"
#include "QvnShared/ModelState.h"
#include "QvnShared/WinInfo.h"

#include <algorithm>

namespace qvnshared {

using detail::wrapAdd;
using detail::wrapSub;

namespace {

// Outside the model state, which a reset of the shared instances rebuilds: the observer's owner
// removes it itself.
std::function<void()>& panelChangeObserver() {
    static std::function<void()> observer;
    return observer;
}

PanInfo* find(uint64_t panelID) {
    if (panelID == 0) {
        return nullptr;
    }
    auto& map = detail::modelState().panInfoMap;
    auto it = map.find(panelID);
    return it == map.end() ? nullptr : &it->second;
}

bool isArrangementPanel(uint64_t panelID) {
    const PanInfo* stored = find(panelID);
    return stored != nullptr && stored->arrangementID != 0;
}

void addToTray(std::vector<unsigned int>& tray, uint64_t panel, unsigned int window) {
    if (window == 0 || panel == 0 || !isArrangementPanel(panel)) {
        return;
    }
    // Every registered slot, not only those up to the arrangement count, so that a slot
    // registered ahead of the count cannot hold a second copy of the window.
    for (uint64_t other : detail::registeredArrangementKeys()) {
        if (other != panel) {
            PanInfo::delWindowID(other, window);
        }
    }
    WinInfo::setTrayID(window, panel);
    if (WinInfo::getZOrder(window) == 0) {
        WinInfo::bringToFront(window);
    }
    if (std::find(tray.begin(), tray.end(), window) == tray.end()) {
        tray.push_back(window);
    }
}

void delFromTray(std::vector<unsigned int>& tray, uint64_t panel, unsigned int window) {
    if (window == 0 || panel == 0 || !isArrangementPanel(panel)) {
        return;
    }
    WinInfo::setTrayID(window, 0);
    auto it = std::find(tray.begin(), tray.end(), window);
    if (it != tray.end()) {
        tray.erase(it);
    }
}

void deriveRects(PanInfo& panel, const Rect& windowRect) {
    panel.windowRect = windowRect;
    panel.trayRect = Rect();
    panel.panelRect = calcPanelRect(windowRect);
    panel.supersetRect = calcSupersetRect(windowRect);
}

// A window that still names a forgotten panel would be claimed by a new panel registered under
// the same id (the same slot, or the same window).
void releaseWindowsOf(uint64_t panelID) {
    for (auto& [key, window] : detail::modelState().winInfoMap) {
        if (window.panelID == panelID) {
            window.panelID = 0;
        }
        if (window.trayID == panelID) {
            window.trayID = 0;
        }
    }
}

} // namespace

Rect calcPanelRect(const Rect& r) {
    const int32_t inset = PanInfo::getPanelTrackingSize();
    return Rect(wrapSub(r.x, inset), wrapSub(r.y, inset), wrapAdd(r.width, 2 * inset),
                wrapAdd(r.height, 2 * inset));
}

Rect calcSupersetRect(const Rect& r) {
    const Rect panel = calcPanelRect(r);
    const Rect offsets = PanInfo::getSupersetOffsets();
    return Rect(wrapSub(panel.x, offsets.x), wrapSub(panel.y, offsets.y),
                wrapAdd(panel.width, offsets.width), wrapAdd(panel.height, offsets.height));
}

PanInfo::PanInfo(unsigned int windowID, unsigned int iconID, uint64_t arrangementID, bool visible,
                 bool resizable, Rect windowRect)
    : windowID(windowID)
    , iconID(iconID)
    , arrangementID(arrangementID)
    , visible(visible)
    , resizable(resizable) {
    deriveRects(*this, windowRect);
    key = getPanelID(windowID, iconID, arrangementID);
    if (key == 0) {
        return;
    }
    if (PanInfo* stored = find(key)) {
        stored->visible = visible;
        stored->resizable = resizable;
        deriveRects(*stored, windowRect);
        detail::panelsChanged();
        return;
    }
    detail::modelState().panInfoMap.emplace(key, *this);
    if (windowID != 0) {
        WinInfo::setPanelID(windowID, key);
    }
    detail::panelsChanged();
}

uint64_t PanInfo::getPanelID(unsigned int windowID, unsigned int iconID, uint64_t arrangementID) {
    const auto hash = [](uint64_t a, uint64_t b, uint64_t c) {
        return combine_hash(combine_hash(combine_hash(0, a), b), c);
    };
    if (arrangementID != 0) {
        return hash(0, 0, arrangementID);
    }
    if (iconID != 0) {
        return hash(0, iconID, 0);
    }
    if (windowID != 0) {
        return hash(windowID, 0, 0);
    }
    return 0;
}

uint64_t PanInfo::panelIDFromArrangementID(uint64_t arrangementID) {
    return getPanelID(0, 0, arrangementID);
}

uint64_t PanInfo::panelIDFromWindowID(unsigned int windowID) {
    return getPanelID(windowID, 0, 0);
}

int PanInfo::getArrangementCount() {
    return detail::modelState().arrangementCount;
}

void PanInfo::setArrangementCount(int count) {
    detail::modelState().arrangementCount = count;
    detail::panelsChanged();
}

std::vector<uint64_t> PanInfo::getAllArrangementKeys() {
    std::vector<uint64_t> keys;
    const int count = getArrangementCount();
    for (int slot = 1; slot <= count; ++slot) {
        keys.push_back(panelIDFromArrangementID(static_cast<uint64_t>(slot)));
    }
    return keys;
}

std::vector<uint64_t> PanInfo::getRegisteredArrangementKeys() {
    return detail::registeredArrangementKeys();
}

bool PanInfo::doesExist(uint64_t panelID) {
    return find(panelID) != nullptr;
}

PanInfo PanInfo::getPanInfo(uint64_t panelID) {
    const PanInfo* stored = find(panelID);
    return stored ? *stored : detail::modelState().noPanInfo;
}

bool PanInfo::isArrangement(uint64_t panelID) {
    return isArrangementPanel(panelID);
}

bool PanInfo::isVisible(uint64_t panelID) {
    const PanInfo* stored = find(panelID);
    return stored != nullptr && stored->visible;
}

bool PanInfo::isResizable(uint64_t panelID) {
    const PanInfo* stored = find(panelID);
    return stored != nullptr && stored->resizable;
}

uint64_t PanInfo::getUniqueID(uint64_t panelID) {
    const PanInfo* stored = find(panelID);
    return stored ? stored->uniqueID : 0;
}

unsigned int PanInfo::getWindowID(uint64_t panelID) {
    const PanInfo* stored = find(panelID);
    return stored ? stored->windowID : 0;
}

unsigned int PanInfo::getActiveWindowID(uint64_t panelID) {
    const PanInfo* stored = find(panelID);
    if (stored == nullptr) {
        return 0;
    }
    const std::vector<unsigned int>& tray = stored->tray;
    if (tray.empty()) {
        return stored->windowID;
    }
    if (tray.size() == 1) {
        return WinInfo::doesExist(tray.front()) ? tray.front() : 0;
    }
    unsigned int best = 0;
    uint64_t bestStamp = 0;
    bool found = false;
    for (unsigned int window : tray) {
        if (!WinInfo::doesExist(window)) {
            continue;
        }
        const uint64_t stamp = WinInfo::getZOrder(window);
        if (!found || stamp > bestStamp) {
            best = window;
            bestStamp = stamp;
            found = true;
        }
    }
    if (found) {
        return best;
    }
    return stored->windowID != 0 ? stored->windowID : tray.front();
}

std::vector<unsigned int> PanInfo::getTray(uint64_t panelID) {
    const PanInfo* stored = find(panelID);
    return stored ? stored->tray : std::vector<unsigned int>();
}

std::vector<CGRect> PanInfo::getWindowsInTray(uint64_t panelID) {
    const PanInfo* stored = find(panelID);
    return stored ? stored->windowsInTray : std::vector<CGRect>();
}

Rect PanInfo::getWindowRect(uint64_t panelID) {
    const PanInfo* stored = find(panelID);
    return stored ? stored->windowRect : Rect();
}

void PanInfo::setWindowID(uint64_t panelID, unsigned int windowID) {
    PanInfo* stored = find(panelID);
    if (stored == nullptr) {
        return;
    }
    stored->windowID = windowID;
    stored->iconID = 0;
    if (windowID != 0) {
        WinInfo::setPanelID(windowID, panelID);
        addToTray(stored->tray, panelID, windowID);
    }
}

void PanInfo::addWindowID(uint64_t panelID, unsigned int windowID) {
    if (PanInfo* stored = find(panelID)) {
        addToTray(stored->tray, panelID, windowID);
    }
}

void PanInfo::delWindowID(uint64_t panelID, unsigned int windowID) {
    if (PanInfo* stored = find(panelID)) {
        delFromTray(stored->tray, panelID, windowID);
    }
}

void PanInfo::eraseContainerEntry(uint64_t panelID) {
    const PanInfo* stored = find(panelID);
    if (stored == nullptr) {
        return;
    }
    const uint64_t slot = stored->arrangementID;
    if (slot != 0 && !stored->tray.empty()) {
        // A copy: moving a window into the slot on the left takes it out of this tray.
        const std::vector<unsigned int> tray = stored->tray;
        for (unsigned int window : tray) {
            if (!WinInfo::doesExist(window)) {
                continue;
            }
            if (slot > 1) {
                const uint64_t target = panelIDFromArrangementID(slot - 1);
                // Without the slot on the left there is nowhere to put the window: it stays
                // where it is rather than being sent to an empty rectangle at the origin.
                if (!doesExist(target)) {
                    continue;
                }
                const CGRect targetRect = getWindowRect(target);
                setWindowID(target, window);
                WinInfo::moveToRect(window, targetRect, true, true);
            } else {
                const CGRect previous = WinInfo::getPreviousRect(window);
                if (!previous.isEmpty()) {
                    WinInfo::moveToRect(window, previous, true, true);
                }
            }
        }
    }
    detail::modelState().panInfoMap.erase(panelID);
    releaseWindowsOf(panelID);
    detail::panelsChanged();
}

int PanInfo::getGapSize() {
    return detail::geometry().gapRect.width;
}

int PanInfo::getNewRectSize() {
    return detail::geometry().newRect.width;
}

CGRect PanInfo::getArrangementCGRect() {
    return detail::modelState().arrangementRect;
}

ArrangementRects& PanInfo::arrangementRects() {
    return detail::startupArrangement();
}

void PanInfo::setChangeObserver(std::function<void()> observer) {
    panelChangeObserver() = std::move(observer);
}

void detail::panelsChanged() {
    if (const std::function<void()>& observer = panelChangeObserver()) {
        observer();
    }
}

unsigned int PanInfo::getWindowID() const {
    const PanInfo* stored = find(key);
    return stored ? stored->windowID : 0;
}

uint64_t PanInfo::getArrangementID() const {
    const PanInfo* stored = find(key);
    return stored ? stored->arrangementID : 0;
}

bool PanInfo::isArrangement() const {
    return isArrangementPanel(key);
}

bool PanInfo::isVisible() const {
    return isVisible(key);
}

bool PanInfo::isResizable() const {
    return isResizable(key);
}

std::vector<unsigned int> PanInfo::getTray() const {
    return getTray(key);
}

std::vector<CGRect> PanInfo::getWindowsInTray() const {
    return getWindowsInTray(key);
}

Rect PanInfo::getWindowRect() const {
    return getWindowRect(key);
}

Rect PanInfo::getPanelRect() const {
    const PanInfo* stored = find(key);
    return stored ? stored->panelRect : Rect();
}

Rect PanInfo::getSupersetRect() const {
    const PanInfo* stored = find(key);
    return stored ? stored->supersetRect : Rect();
}

CGRect PanInfo::getWindowCGRect() const {
    return getWindowRect();
}

CGRect PanInfo::getPanelCGRect() const {
    return getPanelRect();
}

CGRect PanInfo::getSupersetCGRect() const {
    return getSupersetRect();
}

void PanInfo::setWindowRect(Rect rect) {
    deriveRects(*this, rect);
    if (PanInfo* stored = find(key)) {
        stored->windowRect = windowRect;
        stored->trayRect = trayRect;
        stored->panelRect = panelRect;
        stored->supersetRect = supersetRect;
        detail::panelsChanged();
    }
}

void PanInfo::setWindowCGRect(CGRect rect) {
    setWindowRect(Rect(rect));
}

void PanInfo::setTrayCGRect(CGRect rect) {
    trayRect = Rect(rect);
    if (PanInfo* stored = find(key)) {
        stored->trayRect = trayRect;
        detail::panelsChanged();
    }
}

void PanInfo::clearWindowsInTray() {
    windowsInTray.clear();
    // The registered list is emptied as well: a tray laid out with no entries (all of them
    // detached, say) must not leave the rectangles of its former items to be hit-tested.
    if (PanInfo* stored = find(key)) {
        stored->windowsInTray.clear();
        detail::panelsChanged();
    }
}

void PanInfo::addWindowInTray(CGRect rect) {
    windowsInTray.push_back(rect);
    if (PanInfo* stored = find(key)) {
        stored->windowsInTray = windowsInTray;
        detail::panelsChanged();
    }
}

void PanInfo::eraseContainerEntry() {
    eraseContainerEntry(key);
}

} // namespace qvnshared
