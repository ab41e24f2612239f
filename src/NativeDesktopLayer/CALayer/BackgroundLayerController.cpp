#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"

#include "Managers/SettingsManager.h"
#include "NativeDesktopLayer/DesktopControl/ShareableContent.h"
#include "platform/Dispatch.h"
#include "platform/LayerHostWindow.h"
#include "platform/SharedInstances.h"

#include <charconv>

BackgroundLayerController& BackgroundLayerController::shared() {
    return platform::SharedInstances::get<BackgroundLayerController>();
}

BackgroundLayerController::BackgroundLayerController()
    : factory_(&BackgroundWindow::make) {
    window = makeWindow();
    if (window) {
        window->orderFrontRegardless();
    }
    const std::string text =
        SettingsManager::shared()
            .getSetting(qvncore::CategoryType::visual, qvncore::SettingsGroupType::focalRegion,
                        qvncore::ApplicationSettingKey::dimLevel)
            .value();
    // The stepper keeps the level within 0 ... 100.
    dimStepper.setCurrentStep(parseDimLevel(text));
    dimStepper.setChangeCallback([this](int step) { dimLevelChanged(step); });
    ShareableContent::shared();
}

std::shared_ptr<BackgroundWindow> BackgroundLayerController::makeWindow() const {
    return factory_ ? factory_() : nullptr;
}

int BackgroundLayerController::parseDimLevel(const std::string& text) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+') {
        ++begin;
        // "+-5" is not a number.
        if (begin != end && *begin == '-') {
            return 0;
        }
    }
    if (begin == end) {
        return 0;
    }
    int value = 0;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || ptr != end) {
        return 0;
    }
    return value;
}

void BackgroundLayerController::dimLevelChanged(int step) {
    std::weak_ptr<int> alive = lifetime_;
    platform::dispatch::MainQueue::async([this, alive, step] {
        if (alive.expired() || !window) {
            return;
        }
        if (window->backgroundLayer) {
            window->backgroundLayer->opacity = static_cast<float>(step) / 100.0f;
        }
        if (window->dimSlider && window->dimSlider->intValue() != -step) {
            window->dimSlider->setDoubleValue(-step);
        }
        window->hostWindow().setNeedsDisplay();
    });
    // A copy: an observer may add another.
    const std::vector<DimLevelObserver> observers = dimLevelObservers_;
    for (const auto& observer : observers) {
        observer(step);
    }
}
