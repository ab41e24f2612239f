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
#include <optional>
#include <string>
#include <vector>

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
    // A window that stands larger than its panel right after the fitter moved it: its
    // application took the panel's size from the window manager and then gave its window back
    // its own minimum (the window manager left that to it). The arrangement widens around it
    // as around a window that refused the move.
    void takeRefusal(uint64_t panelID, uint32_t windowID);
    // Fits a panel's windows after the user dragged the edge it shares with its neighbour (its
    // right edge when `sharedEdgeIsRight`). Where a window will not be as narrow as the panel,
    // the shared edge stops at the window's width and the neighbour gives up that much,
    // keeping its outer edge; the other panels stay. Answers whether the shared edge moved.
    bool fitAtSharedEdge(uint64_t panelID, uint64_t neighborID, bool sharedEdgeIsRight);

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
    // Window number -> the rectangle the fitter last moved it to, while its mark counts.
    std::map<uint32_t, platform::CGRect> fitTargets;
    // Application identifier -> smallest window size it is known to accept; 0 in a dimension
    // means nothing was learned for it.
    std::map<std::string, platform::CGSize> applicationMinimumSizes;
    // Window number -> the panel rectangle it refused, and the frame it kept, when the
    // arrangement could not widen around it.
    std::map<uint32_t, std::pair<platform::CGRect, platform::CGRect>> unwidenedRefusals;

    struct ArrangementSnapshot;

private:
    // Moves the windows to `target`; with `verify` reads each back, and answers the frame of
    // the last window that would not fit (learned and logged), into which the later ones went.
    // A window of an application without an identifier counts as fitted unless
    // `evenOfUnknownApplications`.
    std::optional<platform::CGRect> fitTray(const std::vector<unsigned int>& tray,
                                            platform::CGRect target, bool verify,
                                            bool evenOfUnknownApplications = false);
    // Moves the window to `rect`, marked as the fitter's move (now) with `rect` as its target;
    // answers whether it moved.
    bool fitWindow(uint32_t windowID, const platform::CGRect& rect, double now);
    static bool refusesPanel(const platform::CGRect& actual, const platform::CGRect& target);
    // Learns and logs the size the window kept; false when its application is unknown.
    bool noteRefusal(uint32_t windowID, const platform::CGRect& target,
                     const platform::CGRect& actual);
    // The panel takes the refusing window's frame, the panels after it move by `overflow`, and
    // the row is centred again (or, when it no longer fits, put back as it was: false).
    bool growAround(uint64_t panelID, const std::vector<ArrangementSnapshot>& snapshot,
                    const platform::CGRect& refused, double overflow);
    void finishFitting(bool verify);
    void widenArrangement(uint64_t panelID, const platform::CGRect& panelRect, double overflow);
};
