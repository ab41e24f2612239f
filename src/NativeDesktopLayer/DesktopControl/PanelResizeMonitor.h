#pragma once

// Keeps the arrangement panels and their windows in step.
//
// - Edge drag (PanelResizeMonitorEdgeDrag.cpp): a handler of the global mouse tap that takes a
//   press on the resize zone of a visible, resizable arrangement panel, resizes the panel live
//   while the mouse is dragged (moving the shared edge of its left or right neighbour with it,
//   snapping tops and bottoms to the other panels, keeping minimum sizes and the usable screen
//   area), fits the panels' windows at release, and shows the resize cursor while the pointer
//   merely moves over a zone.
// - Window-resize proxy (PanelResizeMonitorWindowProxy.cpp): a panel follows its window when the
//   user resizes the window by its own border, with the same limits, once the button is up.
// - Fitting windows to panels (PanelWindowFitter) and the relayout after a screen change
//   (ScreenRelayout).
//
// Points are in the bottom-left space of pointer positions; model rectangles are top-left.

#include "NativeDesktopLayer/DesktopControl/MouseEventHandler.h"
#include "NativeDesktopLayer/DesktopControl/PanelWindowFitter.h"
#include "NativeDesktopLayer/DesktopControl/ScreenRelayout.h"
#include "QvnShared/ArrangementRects.h"
#include "QvnShared/Rect.h"
#include "QvnShared/TrackingAreas.h"
#include "platform/DispatchWorkItem.h"
#include "platform/Geometry.h"
#include "platform/NSCursor.h"
#include "platform/NotificationCenter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Which sides of a panel a resize zone moves.
struct EdgeInfo {
    bool left = false;
    bool right = false;
    bool top = false;
    bool bottom = false;

    EdgeInfo() = default;
    explicit EdgeInfo(std::optional<qvnshared::TrackingAreas> zone);
};

enum class SnapEdge {
    top = 0,
    bottom = 1,
};

// The diagonal resize cursors.
struct DiagonalCursor {
    static platform::NSCursor northWestSouthEast();
    static platform::NSCursor northEastSouthWest();
};

class PanelResizeMonitor final : public MouseEventHandler, public MouseEventTapObserver {
public:
    static PanelResizeMonitor& shared();

    PanelResizeMonitor();
    ~PanelResizeMonitor() override;
    PanelResizeMonitor(const PanelResizeMonitor&) = delete;
    PanelResizeMonitor& operator=(const PanelResizeMonitor&) = delete;

    // The one arrangement plan of the process; it exists without the monitor.
    static qvnshared::ArrangementRects& arrangement();
    void rebuildArrangement();

    // MouseEventHandler.
    int priority() const override { return 100; }
    bool canHandle(platform::CGPoint point) override;
    std::vector<platform::CGRect> pressRegions() override;
    bool handleMouseDown(platform::CGPoint point) override;
    bool handleMouseDragged(platform::CGPoint point) override;
    bool handleMouseUp(platform::CGPoint point) override;
    bool handleLostMouseUp(platform::CGPoint lastSeen) override;
    bool handleMouseMoved(platform::CGPoint point) override;

    // MouseEventTapObserver: when the left button went down and up, for the window-resize proxy.
    void mouseEventTapDidReceive(platform::CGEventType eventType, platform::CGPoint point,
                                 const platform::CGEvent& event) override;

    struct HitZone {
        uint64_t panelID = 0;
        qvnshared::TrackingAreas zone = qvnshared::TrackingAreas::topLeftCorner;
        friend bool operator==(const HitZone&, const HitZone&) = default;
    };
    // The first resize zone, widened by 10 points outward and into the window, of a visible,
    // resizable arrangement panel that holds the point; panels in arrangement order, corners
    // before edges.
    std::optional<HitZone> findHitZone(platform::CGPoint point) const;
    // Whether the point lies in the left column or top bar of an arrangement panel, where the
    // buttons and the dim slider live and no edge drag starts.
    bool isPointInFlyoutArea(platform::CGPoint point) const;

    // While true, focus changes, card animations and overlap markers hold back.
    bool isResizeDragActive() const {
        return draggedPanelID.has_value() || isWindowResizeProxyActive;
    }

    // Which resize zone turns `startRect` into `endRect`: the side that moved most, left before
    // right and top before bottom on a tie; the right edge when nothing moved.
    static qvnshared::TrackingAreas inferEdgeFromRects(const qvnshared::Rect& startRect,
                                                       const qvnshared::Rect& endRect);

    // The completion feedback after a panel was resized: a sound when the panel shows a window,
    // a full redraw of the desktop layer, and the panel change that the session keeps.
    void postPanelResizedNotification(uint64_t panelID);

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

    // Drag state. `draggedPanelID` is also set while the window-resize proxy runs.
    std::optional<uint64_t> draggedPanelID;
    std::optional<uint64_t> neighborPanelID;
    platform::CGPoint dragStartPoint;
    std::optional<qvnshared::TrackingAreas> draggedEdge;
    qvnshared::Rect dragStartRect;
    qvnshared::Rect neighborStartRect;
    // The cursor this object last set.
    std::optional<platform::NSCursor> currentCursor;

    // Window-resize proxy state.
    std::optional<uint32_t> windowBeingResized;
    std::optional<uint64_t> panelForResizedWindow;
    bool isWindowResizeProxyActive = false;
    bool isLeftMouseDown = false;
    double lastMouseDownTime = 0;
    double lastMouseUpTime = 0;
    const double userResizeGracePeriod = 0.2;
    platform::dispatch::WorkItemPtr pendingResizeFinalize;
    const double resizeFinalizeDelay = 0.03;

    // Live redraws during a drag.
    double lastLiveResizeUpdateTime = 0;
    const double liveResizeUpdateInterval = 1.0 / 60.0;
    const int32_t liveResizeDeltaThreshold = 3;
    std::map<uint64_t, qvnshared::Rect> lastLiveResizePanelRects;

private:
    void setupObservers();
    void applicationCreated(const platform::Notification& notification);
    // Runs `block` on the main queue unless the monitor is gone by then.
    void onMain(std::function<void(PanelResizeMonitor&)> block);

    // Edge drag.
    bool passesHandleTests(platform::CGPoint point, std::optional<HitZone>& hit) const;
    void performResize(platform::CGPoint point);
    // Steps shared by the edge drag and the proxy: from the start rectangles and the pointer
    // travel to stored panel rectangles.
    void resizeFromStart(uint64_t panelID, qvnshared::TrackingAreas zone,
                         const qvnshared::Rect& startRect, std::optional<uint64_t> neighborID,
                         const qvnshared::Rect& neighborStart, int32_t dx, int32_t dy);
    qvnshared::Rect applyVerticalResizeWithSnapping(qvnshared::Rect proposed,
                                                    const qvnshared::Rect& startRect,
                                                    uint64_t panelID) const;
    int32_t snapPosition(int32_t value, uint64_t panelID, SnapEdge edge) const;
    bool validateRect(const qvnshared::Rect& rect) const;
    void liveRedrawIfDue();
    bool shouldUpdateLiveRect(const std::optional<qvnshared::Rect>& last,
                              const qvnshared::Rect& current) const;
    // Fits the windows to the dragged panels and ends the drag; whether an edge drag was on.
    bool endEdgeDrag();
    void clearDrag();
    void updateCursor(platform::CGPoint point);
    static platform::NSCursor cursorForEdge(qvnshared::TrackingAreas zone);
    bool isPointOverExplorerWindow(platform::CGPoint point) const;

    // Window-resize proxy.
    void handleWindowResized(uint32_t windowID);
    void takeRefusalLater(uint32_t windowID, uint64_t panelID);
    void fitAgainLater(uint64_t panelID);
    void applyWindowResizeUpdate(uint32_t windowID, uint64_t panelID,
                                 const qvnshared::Rect& windowRect);
    bool isLikelyUserResize() const;
    bool isLeftButtonDown() const;
    std::optional<uint64_t> resolvePanelIDForWindow(uint32_t windowID,
                                                    uint64_t reportedPanelID) const;
    void scheduleResizeFinalizeDebounced();
    void checkForWindowResizeCompletion(bool forceMouseUp);
    void scheduleFinalize(bool pollWhileDown);
    void finalizeWindowResize(std::optional<uint32_t> windowID, std::optional<uint64_t> panelID);
    void alignPanelToWindow(uint32_t windowID, uint64_t panelID);
    void endWindowResizeProxyDragIfActive();
    void resetWindowResizeState();

    PanelWindowFitter fitter_;
    ScreenRelayout relayout_{fitter_};
    // Cleared first on destruction, so work queued by an observer finds the monitor gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::vector<platform::ScopedObserver> observers_;
};
