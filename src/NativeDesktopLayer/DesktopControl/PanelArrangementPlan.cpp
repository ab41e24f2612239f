#include "NativeDesktopLayer/DesktopControl/PanelArrangementPlan.h"

#include "NativeDesktopLayer/DesktopControl/Screen.h"
#include "QvnShared/PanInfo.h"
#include "platform/SharedInstances.h"

using qvnshared::PanInfo;

PanelArrangementPlan& PanelArrangementPlan::shared() {
    return platform::SharedInstances::get<PanelArrangementPlan>();
}

PanelArrangementPlan::PanelArrangementPlan()
    : arrangement(qvnshared::Rect(Screen::full().integral())) {}

void PanelArrangementPlan::rebuildArrangement() {
    arrangement.clear();
    const int count = PanInfo::getArrangementCount();
    for (int slot = 1; slot <= count; ++slot) {
        const uint64_t panelID = PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(slot));
        if (PanInfo::doesExist(panelID)) {
            arrangement.append(PanInfo::getWindowRect(panelID));
        }
    }
}
