#include "NativeDesktopLayer/DesktopControl/WindowSuckManager.h"

#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/CGRectExtension.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/PanelWindowRestore.h"
#include "NativeDesktopLayer/DesktopControl/UserInfoNumber.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/Dispatch.h"
#include "platform/NumericConversion.h"
#include "platform/SharedInstances.h"
#include "platform/WindowList.h"
#include "qvncore/Logger.h"

#include <QMetaType>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

using platform::Delivery;
using platform::NotificationCenter;
using qvnshared::PanInfo;
using qvnshared::WinInfo;
namespace notifications = qvnshared::notifications;

namespace {

// The window number of a "qvnWindowCreated" post: an integer of any kind within the unsigned
// 32-bit range, or a floating-point number read as one. A value outside the range names no
// window, so the post is answered with a full pass, like one without a number.
std::optional<uint32_t> readWindowNumber(const QVariantMap& userInfo) {
    if (userInfoInteger(userInfo, notifications::keys::window)) {
        return userInfoWindowNumber(userInfo, notifications::keys::window);
    }
    const auto value = userInfo.find(QString::fromUtf8(notifications::keys::window));
    if (value == userInfo.end()) {
        return std::nullopt;
    }
    if (value->typeId() == QMetaType::Double || value->typeId() == QMetaType::Float) {
        const double number = value->toDouble();
        if (!std::isfinite(number) || number < 0 ||
            number >= static_cast<double>(std::numeric_limits<uint32_t>::max()) + 1) {
            return std::nullopt;
        }
        return platform::saturatingUInt32(number);
    }
    return std::nullopt;
}

} // namespace

WindowSuckManager& WindowSuckManager::shared() {
    return platform::SharedInstances::get<WindowSuckManager>();
}

WindowSuckManager::WindowSuckManager() {
    qvncore::Logger::info("[WindowSuck] Initializing WindowSuckManager");

    NotificationCenter& center = NotificationCenter::workspaceCenter();
    // An arrangement changed by hand takes in every loose window, also those that an opened
    // workspace left where they were.
    for (const char* name : {notifications::panelArrangementNotification,
                             notifications::addArrangementPanelNotification,
                             notifications::delArrangementPanelNotification}) {
        observers_.emplace_back(
            center, center.addObserver(name, Delivery::inlineOnPostingThread,
                                       [this](const platform::Notification&) {
                                           onMainQueue(&WindowSuckManager::arrangementChanged);
                                       }));
    }
    observers_.emplace_back(
        center,
        center.addObserver(notifications::rebuildPanelsNotification,
                           Delivery::inlineOnPostingThread, [this](const platform::Notification&) {
                               onMainQueue(&WindowSuckManager::suckWindowsIntoPanels);
                           }));
    observers_.emplace_back(center,
                            center.addObserver(notifications::windowCreatedNotification,
                                               Delivery::inlineOnPostingThread,
                                               [this](const platform::Notification& notification) {
                                                   windowCreated(notification);
                                               }));
}

void WindowSuckManager::onMainQueue(void (WindowSuckManager::*work)()) {
    platform::dispatch::MainQueue::async([this, alive = std::weak_ptr<int>(lifetime_), work] {
        if (!alive.expired()) {
            (this->*work)();
        }
    });
}

void WindowSuckManager::arrangementChanged() {
    PanelWindowRestore::shared().end();
    suckWindowsIntoPanels();
}

void WindowSuckManager::knownWindowsRegistered() {
    // Windows that were open before they were registered (a scan found them) either belong to
    // the panels of the workspace just opened or stay where they are.
    PanelWindowRestore::shared().placeKnownWindows();
    suckWindowsIntoPanels();
}

void WindowSuckManager::windowCreated(const platform::Notification& notification) {
    const std::optional<uint32_t> windowID = readWindowNumber(notification.userInfo);
    if (!windowID) {
        onMainQueue(&WindowSuckManager::knownWindowsRegistered);
        return;
    }
    platform::dispatch::MainQueue::async(
        [this, alive = std::weak_ptr<int>(lifetime_), window = *windowID] {
            if (alive.expired()) {
                return;
            }
            if (PanelWindowRestore::shared().placeNewWindow(window) ||
                maybeSuckWindowIntoPanels(window).value_or(false)) {
                fitPanelOf(window);
            }
        });
}

std::optional<bool> WindowSuckManager::maybeSuckWindowIntoPanels(uint32_t windowID) {
    if (!WinInfo::doesExist(windowID)) {
        return std::nullopt;
    }
    if (PanInfo::getAllArrangementKeys().empty()) {
        return false;
    }
    if (WinInfo::isHidden(windowID) || PanelWindowRestore::shared().holdsWhereItIs(windowID)) {
        return false;
    }
    if (const auto tray = trayPanelID(windowID); tray && PanInfo::isArrangement(*tray)) {
        return false;
    }
    if (PanInfo::isArrangement(WinInfo::getPanelID(windowID))) {
        return false;
    }
    const auto panelID = DetachedWindowManager::bestPanelID(yFlipped(WinInfo::getRect(windowID)));
    if (!panelID) {
        return false;
    }
    return moveWindowToPanel(windowID, *panelID);
}

void WindowSuckManager::suckWindowsIntoPanels() {
    const std::vector<uint64_t> arrangementKeys = PanInfo::getAllArrangementKeys();
    if (arrangementKeys.empty()) {
        return;
    }
    std::vector<uint32_t> moved;
    for (uint64_t key : WinInfo::getAllKeys()) {
        if (maybeSuckWindowIntoPanels(static_cast<uint32_t>(key)).value_or(false)) {
            moved.push_back(static_cast<uint32_t>(key));
        }
    }
    if (moved.empty()) {
        return;
    }
    stampAsTheyStand(moved);
    for (uint64_t panelID : arrangementKeys) {
        PanelResizeMonitor::shared().resizeWindowsToPanel(panelID, true);
    }
    NotificationCenter::workspaceCenter().post(notifications::rebuildPanelsNotification);
}

void WindowSuckManager::stampAsTheyStand(const std::vector<uint32_t>& moved) {
    // The pass stamps the windows in the registry's order, which is not the screen's: moving a
    // window into a panel does not raise it. Stamped again from the back to the front as they
    // stand, the window a person sees in front of a panel is the one the panel counts as in
    // front: the one its title names, its buttons act on and the session keeps in front. The
    // windows the panels held already are stamped with them: a window taken in later (a window
    // the pass reached after the others, one moved over a panel) may stand behind them, and
    // stamped alone it would count as in front of them all.
    const auto list = platform::CGWindowListCopyWindowInfo(platform::CGWindowListOption::all,
                                                           platform::kCGNullWindowID);
    if (!list) {
        return;
    }
    std::set<uint32_t> restamped(moved.begin(), moved.end());
    std::set<uint64_t> panels;
    for (const uint32_t windowID : moved) {
        if (const auto panelID = trayPanelID(windowID)) {
            panels.insert(*panelID);
        }
    }
    for (const uint64_t panelID : panels) {
        for (const unsigned int windowID : PanInfo::getTray(panelID)) {
            // A minimised window stands nowhere; it keeps its place in the count.
            if (!WinInfo::isMinimized(windowID)) {
                restamped.insert(windowID);
            }
        }
    }
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
        if (restamped.contains(it->number)) {
            WinInfo::bringToFront(it->number);
        }
    }
    // The window the pass moved in last was named the panel's own: the one in front is, as the
    // panel's window is raised whenever the panels' windows come in front again.
    for (const uint64_t panelID : panels) {
        const unsigned int front = PanInfo::getActiveWindowID(panelID);
        if (front != 0 && PanInfo::getWindowID(panelID) != front) {
            PanInfo::setWindowID(panelID, front);
        }
    }
}

bool WindowSuckManager::moveWindowToPanel(uint32_t windowID, uint64_t panelID) {
    const qvnshared::Rect frame(WinInfo::getRect(windowID));
    const uint64_t ownPanelID = PanInfo(windowID, 0, 0, false, false, frame).getPanelID();
    const bool moved =
        Accessibility::shared().movePanel(ownPanelID, panelID, std::nullopt, true, true, false);
    WinInfo::bringToFront(windowID);
    return moved;
}

void WindowSuckManager::fitPanelOf(uint32_t windowID) {
    // Fitted and read back as at the start: a window that will not be as small as its panel
    // widens the arrangement instead of standing out of it.
    if (const auto panelID = trayPanelID(windowID)) {
        PanelResizeMonitor::shared().resizeWindowsToPanel(*panelID, true);
    }
}

std::optional<uint64_t> WindowSuckManager::trayPanelID(uint32_t windowID) {
    for (uint64_t key : PanInfo::getAllArrangementKeys()) {
        const auto tray = PanInfo::getTray(key);
        if (std::find(tray.begin(), tray.end(), windowID) != tray.end()) {
            return key;
        }
    }
    return std::nullopt;
}
