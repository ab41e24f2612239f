#include "support/RecordingBackgroundWindow.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"

#include <algorithm>

namespace quorvane::testing {

int RecordingBackgroundWindow::count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

std::shared_ptr<std::vector<std::shared_ptr<RecordingBackgroundWindow>>>
RecordingBackgroundWindow::install() {
    auto made = std::make_shared<std::vector<std::shared_ptr<RecordingBackgroundWindow>>>();
    auto& controller = BackgroundLayerController::shared();
    controller.setWindowFactory([made]() -> std::shared_ptr<BackgroundWindow> {
        auto window = std::make_shared<RecordingBackgroundWindow>();
        made->push_back(window);
        return window;
    });
    controller.window = controller.makeWindow();
    return made;
}

void RecordingBackgroundWindow::requestFullRedraw(bool rebuildCutouts) {
    calls.push_back(std::string("requestFullRedraw(") + (rebuildCutouts ? "true" : "false") + ")");
}

void RecordingBackgroundWindow::requestFeedbackRedraw(std::optional<uint64_t> highlightPanelID) {
    calls.push_back("requestFeedbackRedraw(" +
                    (highlightPanelID ? std::to_string(*highlightPanelID) : std::string("nil")) +
                    ")");
}

void RecordingBackgroundWindow::backgroundFeedback(bool show) {
    calls.push_back(std::string("backgroundFeedback(") + (show ? "true" : "false") + ")");
}

void RecordingBackgroundWindow::rebuildBackgroundLayer(BackgroundLayerMode mode, bool cutouts) {
    calls.push_back("rebuildBackgroundLayer(" + std::to_string(static_cast<int>(mode)) + ", " +
                    (cutouts ? "true" : "false") + ")");
}

void RecordingBackgroundWindow::redrawPanelLayer(bool hoverOnly) {
    calls.push_back(std::string("redrawPanelLayer(") + (hoverOnly ? "true" : "false") + ")");
}

} // namespace quorvane::testing
