#pragma once

// Owner of the desktop layer's background window. Window control asks it for the current
// window to request redraws; a screen change replaces the window with a fresh one made by
// `makeWindow`.

#include "NativeDesktopLayer/CALayer/BackgroundWindow.h"
#include "qvncore/Stepper.h"

#include <functional>
#include <memory>

class BackgroundLayerController {
public:
    using WindowFactory = std::function<std::shared_ptr<BackgroundWindow>()>;

    static BackgroundLayerController& shared();

    BackgroundLayerController();

    // The current background window; empty until the desktop layer is built.
    std::shared_ptr<BackgroundWindow> window;

    // The dim level in percent of opacity, 0 to 100.
    qvncore::utilities::Stepper dimStepper{0, 100, 1, true};

    // Builds a new background window for the main screen. The desktop layer installs its own;
    // tests install a recording double.
    void setWindowFactory(WindowFactory factory) { factory_ = std::move(factory); }
    std::shared_ptr<BackgroundWindow> makeWindow() const;

private:
    WindowFactory factory_;
};
