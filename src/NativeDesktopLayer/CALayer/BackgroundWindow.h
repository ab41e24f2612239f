#pragma once

// The full-screen window of the desktop layer, as the window-control code sees it: the requests
// it may make for redraws and the rebuild steps a screen change walks through. The drawing
// itself lives in the implementation; window control only ever talks to this interface, so
// its tests run against a recording double.

#include <cstdint>
#include <optional>

class BackgroundWindow {
public:
    enum class BackgroundLayerMode {
        none = 0,
        dim = 1,
        blur = 2,
    };

    virtual ~BackgroundWindow() = default;

    virtual void orderFrontRegardless() = 0;

    // Queues a redraw of every arrangement panel's chrome, titles and trays.
    virtual void requestPanelRedraw() = 0;
    // Queues a redraw of the panel layer that only follows the hover state.
    virtual void requestHoverRedraw() = 0;
    // Coalesced through the window's debouncer (the last request within 0.05 s wins); with
    // `rebuildCutouts` the dimmed background with its cut-outs is rebuilt first.
    virtual void requestFullRedraw(bool rebuildCutouts) = 0;
    virtual void requestFeedbackRedraw(std::optional<uint64_t> highlightPanelID) = 0;
    virtual void backgroundFeedback(bool show) = 0;

    virtual void rebuildBackgroundLayer(BackgroundLayerMode mode, bool cutouts) = 0;
    virtual void redrawPanelLayer(bool hoverOnly) = 0;
    virtual void cleanupAllPanels() = 0;
    // Takes the feedback layer and the panel layer out of the layer tree and drops them.
    virtual void removeFeedbackAndPanelLayers() = 0;
    virtual void destroyBackgroundLayer() = 0;
    virtual void createBackgroundLayer() = 0;
    virtual void createPanelLayer() = 0;

    // The window number of the tray item at `index` of the panel's tray as last drawn.
    virtual std::optional<uint32_t> getTrayWindowID(uint64_t panelID, int index) const = 0;

    virtual BackgroundLayerMode backgroundMode() const = 0;
    virtual bool backgroundCutouts() const = 0;
};
