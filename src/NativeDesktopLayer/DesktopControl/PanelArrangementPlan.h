#pragma once

// The one arrangement plan of the process (`PanelResizeMonitor::arrangement()`): the panel
// resize, the screen-change relayout, the workspace operations and the background window clear
// and refill it. Made on first use for the main screen's frame as it is then.

#include "QvnShared/ArrangementRects.h"

class PanelArrangementPlan {
public:
    static PanelArrangementPlan& shared();

    PanelArrangementPlan();
    PanelArrangementPlan(const PanelArrangementPlan&) = delete;
    PanelArrangementPlan& operator=(const PanelArrangementPlan&) = delete;

    qvnshared::ArrangementRects arrangement;

    // Empties the plan, then appends the window rectangle of every registered arrangement panel
    // in slot order, also of a slot registered beyond the arrangement count.
    void rebuildArrangement();
};
