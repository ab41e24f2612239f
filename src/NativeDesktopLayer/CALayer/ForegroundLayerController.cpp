#include "NativeDesktopLayer/CALayer/ForegroundLayerController.h"

#include "platform/SharedInstances.h"

ForegroundLayerController& ForegroundLayerController::shared() {
    return platform::SharedInstances::get<ForegroundLayerController>();
}

ForegroundLayerController::ForegroundLayerController()
    : window_(std::make_unique<ForegroundWindow>()) {}

ForegroundLayerController::~ForegroundLayerController() = default;
