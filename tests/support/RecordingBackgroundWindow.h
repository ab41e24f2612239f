#pragma once

// The real background window, except that the requests window control makes of it are
// recorded instead of carried out, so tests of window control can tell what it asked for.

#include "NativeDesktopLayer/CALayer/BackgroundWindow.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvane::testing {

class RecordingBackgroundWindow : public BackgroundWindow {
public:
    // Every call in order, by name: "requestPanelRedraw", "requestFullRedraw(true)", ...
    std::vector<std::string> calls;

    int count(const std::string& call) const;
    // Installs a factory on the controller that hands out recording windows and makes a first
    // one its current window; answers the list of every window made, oldest first.
    static std::shared_ptr<std::vector<std::shared_ptr<RecordingBackgroundWindow>>> install();

    void orderFrontRegardless() override { calls.push_back("orderFrontRegardless"); }
    void requestPanelRedraw() override { calls.push_back("requestPanelRedraw"); }
    void requestHoverRedraw() override { calls.push_back("requestHoverRedraw"); }
    void requestFullRedraw(bool rebuildCutouts) override;
    void requestFeedbackRedraw(std::optional<uint64_t> highlightPanelID) override;
    void backgroundFeedback(bool show) override;
    void rebuildBackgroundLayer(BackgroundLayerMode mode, bool cutouts) override;
    void redrawPanelLayer(bool hoverOnly) override;
    void cleanupAllPanels() override { calls.push_back("cleanupAllPanels"); }
    void removeFeedbackAndPanelLayers() override {
        calls.push_back("removeFeedbackAndPanelLayers");
    }
    void destroyBackgroundLayer() override { calls.push_back("destroyBackgroundLayer"); }
    void createBackgroundLayer() override { calls.push_back("createBackgroundLayer"); }
    void createPanelLayer() override { calls.push_back("createPanelLayer"); }
};

} // namespace quorvane::testing
