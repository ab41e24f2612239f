#pragma once

// A background window that records what window control asked of it.

#include "NativeDesktopLayer/CALayer/BackgroundWindow.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::testing {

class RecordingBackgroundWindow : public BackgroundWindow {
public:
    // Every call in order, by name: "requestPanelRedraw", "requestFullRedraw(true)", ...
    std::vector<std::string> calls;
    // Tray contents as "last drawn", for getTrayWindowID.
    std::map<uint64_t, std::vector<uint32_t>> drawnTrays;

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
    std::optional<uint32_t> getTrayWindowID(uint64_t panelID, int index) const override;
    BackgroundLayerMode backgroundMode() const override { return mode_; }
    bool backgroundCutouts() const override { return cutouts_; }

private:
    BackgroundLayerMode mode_ = BackgroundLayerMode::dim;
    bool cutouts_ = true;
};

} // namespace quorvane::testing
