#pragma once

// Owner of the foreground overlay window, created with it and kept for the life of the process.
// The window is on screen while it shows something.

#include "NativeDesktopLayer/CALayer/ForegroundWindow.h"

#include <memory>

class ForegroundLayerController {
public:
    static ForegroundLayerController& shared();

    ForegroundLayerController();
    ~ForegroundLayerController();

    ForegroundWindow& window() const { return *window_; }

private:
    std::unique_ptr<ForegroundWindow> window_;
};
