#pragma once

// Panels and their windows registered the way placement leaves them.

#include "QvnShared/PanInfo.h"
#include "QvnShared/WinInfo.h"

#include <cstdint>
#include <vector>

namespace quorvane::testing {

// Puts a window into a panel: the panel's main window when the panel has none yet, otherwise an
// entry of its tray; the window then names its panel.
inline void putWindowInPanel(uint64_t panel, uint32_t window) {
    if (qvnshared::PanInfo::getWindowID(panel) == 0) {
        qvnshared::PanInfo::setWindowID(panel, window);
    } else {
        qvnshared::PanInfo::addWindowID(panel, window);
    }
    qvnshared::WinInfo::setPanelID(window, panel);
}

// Registers panels 1 ... rects.size() at those places, shown and resizable, as the arrangement
// the program lays out.
inline void registerPanels(const std::vector<qvnshared::Rect>& rects) {
    qvnshared::PanInfo::setArrangementCount(static_cast<int>(rects.size()));
    for (size_t i = 0; i < rects.size(); ++i) {
        qvnshared::PanInfo(0, 0, i + 1, true, true, rects[i]);
    }
}

} // namespace quorvane::testing
