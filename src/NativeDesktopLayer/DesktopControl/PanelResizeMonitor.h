#pragma once

// Keeps the arrangement panels and their windows in step: the shared arrangement plan, fitting a
// panel's windows to the panel (PanelWindowFitter), and the relayout after a screen change
// (ScreenRelayout). This class is the face the rest of the program talks to; the work is done by
// those components.
//
// The panel-edge drag and the window-resize proxy plug in here too: they set `draggedPanelID`
// and `isWindowResizeProxyActive`, which every reader of `isResizeDragActive()` relies on.

#include "NativeDesktopLayer/DesktopControl/PanelWindowFitter.h"
#include "NativeDesktopLayer/DesktopControl/ScreenRelayout.h"
#include "QvnShared/ArrangementRects.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PanelResizeMonitor {
public:
    static PanelResizeMonitor& shared();

    PanelResizeMonitor();
    PanelResizeMonitor(const PanelResizeMonitor&) = delete;
    PanelResizeMonitor& operator=(const PanelResizeMonitor&) = delete;

    // The one arrangement plan of the process; it exists without the monitor.
    static qvnshared::ArrangementRects& arrangement();
    void rebuildArrangement();

    // The panel whose edge is dragged, directly or through its window being resized.
    std::optional<uint64_t> draggedPanelID;
    bool isWindowResizeProxyActive = false;
    // While true, focus changes, card animations and overlap markers hold back.
    bool isResizeDragActive() const {
        return draggedPanelID.has_value() || isWindowResizeProxyActive;
    }

    // Fitting windows to panels.
    RWTP_ReturnCode resizeWindowsToPanel(uint64_t panelID, bool verify) {
        return fitter_.resizeWindowsToPanel(panelID, verify);
    }
    bool isWindowBeingProgrammaticallyResized(uint32_t windowID) {
        return fitter_.isWindowBeingProgrammaticallyResized(windowID);
    }
    void cleanupProgrammaticResizeTracking() { fitter_.cleanupProgrammaticResizeTracking(); }
    std::map<uint32_t, double>& programmaticResizeWindows() {
        return fitter_.programmaticResizeWindows;
    }
    double programmaticResizeIgnoreWindow() const { return fitter_.programmaticResizeIgnoreWindow; }
    std::map<std::string, platform::CGSize>& applicationMinimumSizes() {
        return fitter_.applicationMinimumSizes;
    }

private:
    void setupObservers();
    void applicationCreated(const platform::Notification& notification);

    PanelWindowFitter fitter_;
    ScreenRelayout relayout_{fitter_};
    // Cleared first on destruction, so work queued by an observer finds the monitor gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::vector<platform::ScopedObserver> observers_;
};
