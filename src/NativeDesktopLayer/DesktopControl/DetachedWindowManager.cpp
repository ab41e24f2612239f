#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"

#include "NativeDesktopLayer/DesktopControl/CGRectExtension.h"
#include "QvnShared/PanInfo.h"
#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"

#include <algorithm>

using platform::CGRect;
using qvnshared::PanInfo;

DetachedWindowManager& DetachedWindowManager::shared() {
    return platform::SharedInstances::get<DetachedWindowManager>();
}

std::optional<uint64_t> DetachedWindowManager::bestPanelID(const CGRect& rect) {
    // Written as negations so that a rectangle with a NaN side counts as having no area.
    if (!(rect.size.width > 0) || !(rect.size.height > 0)) {
        return std::nullopt;
    }
    std::optional<uint64_t> best;
    double bestArea = 0;
    for (uint64_t key : PanInfo::getAllArrangementKeys()) {
        const CGRect panelRect = yFlipped(PanInfo::getPanInfo(key).getWindowCGRect());
        const CGRect overlap = rect.intersection(panelRect);
        if (overlap.isEmpty()) {
            continue;
        }
        const double area = overlap.width() * overlap.height();
        // Panels that cannot take a drop do not compete at all, so a larger overlap with a
        // hidden panel never hides a smaller one with a visible panel.
        if (area > bestArea && canDropIntoPanel(key)) {
            best = key;
            bestArea = area;
        }
    }
    return best;
}

bool DetachedWindowManager::canDropIntoPanel(uint64_t panelID) {
    return PanInfo::isArrangement(panelID) && PanInfo::isVisible(panelID);
}

std::optional<uint64_t> DetachedWindowManager::trayPanelID(uint32_t windowID) {
    for (uint64_t key : PanInfo::getAllArrangementKeys()) {
        const auto tray = PanInfo::getTray(key);
        if (std::find(tray.begin(), tray.end(), windowID) != tray.end()) {
            return key;
        }
    }
    return std::nullopt;
}

void DetachedWindowManager::removeAllDetachedWindows() {
    if (detachedWindows.empty()) {
        return;
    }
    qvncore::Logger::info("[DetachedWindow] removeAllDetachedWindows: closing " +
                          std::to_string(detachedWindows.size()) +
                          " detached windows before workspace switch");
    // Dropping a card closes its view; showing the source window again and ending a drag come
    // with the card view, which is not built yet.
    detachedWindows.clear();
}
