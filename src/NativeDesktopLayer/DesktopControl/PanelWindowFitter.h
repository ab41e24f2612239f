#pragma once

// Fits the windows of a panel to the panel's window rectangle. Some applications refuse to make
// their windows as small as a panel asks: with verification the fitter reads every window's
// real frame back, remembers (and reports to the core) the size at which the application
// stopped shrinking, and widens the arrangement around the refusing window, centring the row
// again or, when the row no longer fits, putting every panel back where it was.
//
// Every window it moves is marked as moved by the program for one second, so that the resize
// notifications those moves cause are not taken for the user resizing a window.

#include "platform/Geometry.h"

#include <cstdint>
#include <map>
#include <string>

// Result of fitting a panel's windows; the callers do not look at it.
enum class RWTP_ReturnCode {
    // The windows were moved to the panel; the arrangement was left alone.
    windowsFitted = 0,
    // A window refused the panel's size and the arrangement was widened and centred, or that
    // attempt failed and was rolled back.
    arrangementResized = 1,
};

class PanelWindowFitter {
public:
    RWTP_ReturnCode resizeWindowsToPanel(uint64_t panelID, bool verify);

    // True while the window's mark is younger than programmaticResizeIgnoreWindow; an older mark
    // is dropped by the question.
    bool isWindowBeingProgrammaticallyResized(uint32_t windowID);
    // Drops every mark that no longer counts.
    void cleanupProgrammaticResizeTracking();

    // Takes the size the core learned for the application's windows, once per application
    // identifier, when an application is registered.
    void learnApplicationMinimumSize(int32_t processID);

    // Window number -> when (seconds since 1970) the fitter last moved it.
    std::map<uint32_t, double> programmaticResizeWindows;
    double programmaticResizeIgnoreWindow = 1.0;
    // Application identifier -> smallest window size it is known to accept; 0 in a dimension
    // means nothing was learned for it.
    std::map<std::string, platform::CGSize> applicationMinimumSizes;

private:
    void widenArrangement(uint64_t panelID, const platform::CGRect& panelRect, double overflow);
};
