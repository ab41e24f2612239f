#pragma once

// Puts a window into a panel the way placement leaves it: the panel's main window when the
// panel has none yet, otherwise an entry of its tray; the window then names its panel.

#include "QvnShared/PanInfo.h"
#include "QvnShared/WinInfo.h"

#include <cstdint>

namespace quorvane::testing {

inline void putWindowInPanel(uint64_t panel, uint32_t window) {
    if (qvnshared::PanInfo::getWindowID(panel) == 0) {
        qvnshared::PanInfo::setWindowID(panel, window);
    } else {
        qvnshared::PanInfo::addWindowID(panel, window);
    }
    qvnshared::WinInfo::setPanelID(window, panel);
}

} // namespace quorvane::testing
