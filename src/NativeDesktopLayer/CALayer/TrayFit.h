#pragma once

// How a tray's entries share the strip under a panel's window: at their natural widths,
// centred, when they fit; otherwise entries that ask for less than an equal share keep their
// natural widths and the others share the rest equally, so a short title is never cut to make
// room for a long one. No entry goes below its minimum width (its icon and the first letters of
// its title): when the minimums do not fit under the window the strip grows past it, centred,
// as far as `bounds` allows; a strip as wide as `bounds` shares it without minimums.

#include "platform/Geometry.h"

#include <vector>

struct TrayFit {
    double x0 = 0.0;
    double stripWidth = 0.0;
    std::vector<double> widths;

    // `available` = window width - 2 x `trackingSize`. `minimumWidths` lists one width per entry
    // (an entry's natural width counts as its minimum when that is smaller); without it no entry
    // has a minimum. `bounds` (horizontally) is where a strip wider than the window may reach.
    static TrayFit fit(const std::vector<double>& naturalWidths, const platform::CGRect& windowRect,
                       double trackingSize, const std::vector<double>& minimumWidths = {},
                       const platform::CGRect& bounds = platform::CGRect());
};
