#pragma once

// How a tray's entries share the strip under a panel's window: at their natural widths,
// centred, when they fit; otherwise each capped at half the available width and all scaled to
// fill it exactly.

#include "platform/Geometry.h"

#include <vector>

struct TrayFit {
    double x0 = 0.0;
    double stripWidth = 0.0;
    std::vector<double> widths;

    // `available` = window width - 2 x `trackingSize`.
    static TrayFit fit(const std::vector<double>& naturalWidths, const platform::CGRect& windowRect,
                       double trackingSize);
};
