#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"

#include "platform/SharedInstances.h"

BackgroundLayerController& BackgroundLayerController::shared() {
    return platform::SharedInstances::get<BackgroundLayerController>();
}

BackgroundLayerController::BackgroundLayerController() = default;

std::shared_ptr<BackgroundWindow> BackgroundLayerController::makeWindow() const {
    return factory_ ? factory_() : nullptr;
}
