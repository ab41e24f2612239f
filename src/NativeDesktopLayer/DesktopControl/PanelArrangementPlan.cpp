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
    for (uint64_t panelID : PanInfo::getRegisteredArrangementKeys()) {
        arrangement.append(PanInfo::getWindowRect(panelID));
    }
}
