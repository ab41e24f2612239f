#include "NativeDesktopLayer/DesktopControl/PanelWindowRestore.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/PopoutButtons.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/WinInfo.h"
#include "platform/AXConstants.h"
#include "platform/AXUIElement.h"
#include "platform/LayerHostWindow.h"
#include "platform/SharedInstances.h"
#include "platform/WindowList.h"
#include "qvncore/Logger.h"

#include <QString>
#include <QUuid>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>

using qvnshared::PanInfo;
using qvnshared::WinInfo;

namespace {

// How many characters must change to turn one title into the other (Levenshtein, counted in
// code points so that a title in any script compares fairly).
size_t titleDistance(const std::string& a, const std::string& b) {
    const QList<uint> from = QString::fromUtf8(a).toUcs4();
    const QList<uint> to = QString::fromUtf8(b).toUcs4();
    std::vector<size_t> previous(static_cast<size_t>(to.size()) + 1);
    std::vector<size_t> row(previous.size());
    for (size_t j = 0; j < previous.size(); ++j) {
        previous[j] = j;
    }
    for (qsizetype i = 0; i < from.size(); ++i) {
        row[0] = static_cast<size_t>(i) + 1;
        for (qsizetype j = 0; j < to.size(); ++j) {
            const size_t substitute = previous[j] + (from[i] == to[j] ? 0 : 1);
            row[j + 1] = std::min({previous[j + 1] + 1, row[j] + 1, substitute});
        }
        std::swap(previous, row);
    }
    return previous.back();
}

} // namespace

PanelWindowRestore& PanelWindowRestore::shared() {
    return platform::SharedInstances::get<PanelWindowRestore>();
}

PanelWindowRestore::PanelWindowRestore()
    : session_(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()) {}

void PanelWindowRestore::begin(const std::vector<std::vector<qvncore::PanelWindow>>& panels) {
    awaited_.clear();
    held_.clear();
    active_ = !panels.empty();
    if (!active_) {
        return;
    }
    for (size_t k = 0; k < panels.size(); ++k) {
        for (size_t i = 0; i < panels[k].size(); ++i) {
            awaited_.push_back({PanInfo::panelIDFromArrangementID(k + 1), i, panels[k][i]});
        }
    }
    holdKnownWindows();
}

void PanelWindowRestore::end() {
    active_ = false;
    awaited_.clear();
    held_.clear();
}

void PanelWindowRestore::placeKnownWindows() {
    const size_t awaitedBefore = awaited_.size();
    holdKnownWindows();
    // Windows that went into their panels only now stand in front of the others, as those
    // placed at the open do.
    if (awaited_.size() != awaitedBefore) {
        putWindowsOutsideThePanelsBeneathTheLayer();
    }
}

size_t PanelWindowRestore::holdKnownWindows() {
    if (!active_) {
        return 0;
    }
    std::vector<uint32_t> candidates;
    for (const uint64_t key : WinInfo::getAllKeys()) {
        const auto windowID = static_cast<uint32_t>(key);
        if (!held_.contains(windowID) && isLoose(windowID)) {
            candidates.push_back(windowID);
        }
    }
    const std::vector<uint32_t> left = place(candidates);
    held_.insert(left.begin(), left.end());
    return left.size();
}

bool PanelWindowRestore::placeNewWindow(uint32_t windowID) {
    if (!active_ || held_.contains(windowID) || !isLoose(windowID)) {
        return false;
    }
    return place({windowID}).empty();
}

bool PanelWindowRestore::isLoose(uint32_t windowID) {
    if (!WinInfo::doesExist(windowID) || PanInfo::isArrangement(WinInfo::getPanelID(windowID))) {
        return false;
    }
    for (const uint64_t key : PanInfo::getAllArrangementKeys()) {
        const std::vector<unsigned int> tray = PanInfo::getTray(key);
        if (std::find(tray.begin(), tray.end(), windowID) != tray.end()) {
            return false;
        }
    }
    return true;
}

std::string PanelWindowRestore::stampOf(uint32_t windowID) const {
    return session_ + "/" + std::to_string(WinInfo::getProcessID(windowID));
}

bool PanelWindowRestore::isOfThisSession(const std::string& stamp) const {
    return stamp.size() >= session_.size() && stamp.compare(0, session_.size(), session_) == 0 &&
           (stamp.size() == session_.size() || stamp[session_.size()] == '/');
}

bool PanelWindowRestore::matches(const qvncore::PanelWindow& stored, uint32_t windowID) const {
    // Without an application there is nothing to know the window by.
    if (stored.bundleIdentifier.empty() ||
        WinInfo::getWinInfo(windowID).bundle != stored.bundleIdentifier) {
        return false;
    }
    // Within the session that recorded it, the number is the window while the process it was
    // given to has it (a window's title may change all its life; its process never does).
    if (stored.session == stampOf(windowID)) {
        return stored.number == windowID;
    }
    // Recorded in this session, of a window that has gone since (its number may name a later
    // client's window now): another window is not the one the panel held, even of the same
    // application with the same title.
    return !isOfThisSession(stored.session);
}

std::vector<uint32_t> PanelWindowRestore::place(const std::vector<uint32_t>& candidates) {
    // Every possible pairing, closest title first; the same number decides between equally
    // close titles (it may be the very window, in a run of the same session), then the order
    // of the panels.
    using Pairing = std::tuple<size_t, bool, uint64_t, size_t, uint32_t, size_t>;
    std::vector<Pairing> pairings;
    for (size_t a = 0; a < awaited_.size(); ++a) {
        const Awaited& awaited = awaited_[a];
        for (const uint32_t windowID : candidates) {
            if (matches(awaited.stored, windowID)) {
                pairings.emplace_back(
                    titleDistance(awaited.stored.title, WinInfo::getTitle(windowID)),
                    awaited.stored.number != windowID, awaited.slot, awaited.place, windowID, a);
            }
        }
    }
    std::sort(pairings.begin(), pairings.end());
    std::set<size_t> placedAwaited;
    std::set<uint32_t> taken;
    // Per slot, in the order the windows go in: the others in their tray order, so that the
    // tray keeps it, then the own window, which each window that goes in comes in front of.
    const auto goingIn = [](size_t order) {
        return order == 0 ? std::numeric_limits<size_t>::max() : order;
    };
    std::map<uint64_t, std::map<size_t, uint32_t>> moves;
    for (const auto& [distance, otherNumber, slot, order, windowID, a] : pairings) {
        if (placedAwaited.contains(a) || taken.contains(windowID)) {
            continue;
        }
        placedAwaited.insert(a);
        taken.insert(windowID);
        moves[slot][goingIn(order)] = windowID;
    }
    for (const auto& [slot, windows] : moves) {
        for (const auto& [order, windowID] : windows) {
            const qvnshared::Rect frame(WinInfo::getRect(windowID));
            const uint64_t own = PanInfo(windowID, 0, 0, false, false, frame).getPanelID();
            // Stamped in the order they go in: the own window, going in last, becomes the
            // panel's window, which the open raises, and so also the one the panel counts as
            // in front, acts on and keeps in front (a window scan stamps the windows it finds
            // in an order of its own).
            if (Accessibility::shared().movePanel(own, slot, std::nullopt, true, true, false)) {
                WinInfo::bringToFront(windowID);
            }
        }
    }
    std::vector<Awaited> still;
    for (size_t a = 0; a < awaited_.size(); ++a) {
        if (!placedAwaited.contains(a)) {
            still.push_back(awaited_[a]);
        }
    }
    awaited_ = std::move(still);
    if (!taken.empty()) {
        qvncore::Logger::info("[PanelWindowRestore] put " + std::to_string(taken.size()) +
                              " window(s) back into their panels; " +
                              std::to_string(awaited_.size()) + " not open");
        if (const auto window = BackgroundLayerController::shared().window) {
            window->requestFullRedraw(true);
        }
    }
    std::vector<uint32_t> left;
    for (const uint32_t windowID : candidates) {
        if (!taken.contains(windowID)) {
            left.push_back(windowID);
        }
    }
    return left;
}

std::set<uint32_t> PanelWindowRestore::windowsThePanelsShow() {
    std::set<uint32_t> panelWindows;
    for (const uint64_t key : PanInfo::getAllArrangementKeys()) {
        if (!PanInfo::doesExist(key)) {
            continue;
        }
        // The front window of its tray, as the layer draws it: the window the panel names as
        // its own is only the one it took in last, and a tray entry or a click may have brought
        // another forward since. A panel also goes on naming a window popped out of it until
        // another takes its place, and names none once its window became a card.
        uint32_t windowID = PopoutButtons::frontTrayWindow(key).value_or(0);
        // A panel without a tray shows the window it names, while that is still in it.
        if (windowID == 0 && PanInfo::getTray(key).empty()) {
            const uint32_t own = PanInfo::getWindowID(key);
            if (own != 0 && WinInfo::getPanelID(own) == key) {
                windowID = own;
            }
        }
        if (windowID != 0) {
            panelWindows.insert(windowID);
        }
    }
    return panelWindows;
}

void PanelWindowRestore::putWindowsOutsideThePanelsBeneathTheLayer() {
    const std::set<uint32_t> panelWindows = windowsThePanelsShow();
    // The panels' windows come in front of every other window, back to front so that they keep
    // their order: a window outside the panels that reaches into a panel's place is then
    // covered there by the panel's window rather than shown undimmed through the layer's
    // cut-out. No application is activated.
    if (const auto list = platform::CGWindowListCopyWindowInfo(
            platform::CGWindowListOption::onScreenOnly, platform::kCGNullWindowID)) {
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            const uint32_t windowID = it->number;
            if (!panelWindows.contains(windowID) || WinInfo::isMinimized(windowID)) {
                continue;
            }
            if (const auto element =
                    WinInfo::findAXElement(windowID, WinInfo::getProcessID(windowID), true)) {
                platform::AXUIElementPerformAction(*element, platform::kAXRaiseAction);
            }
        }
    }
    // Then the layer in front of them all: the rest of the desktop is dimmed beneath it. A
    // layer put away on purpose stays away.
    if (const auto window = BackgroundLayerController::shared().window;
        window && window->hostWindow().isVisible()) {
        window->orderFrontRegardless();
    }
}
