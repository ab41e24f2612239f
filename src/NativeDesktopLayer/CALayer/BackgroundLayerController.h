#pragma once

// Owner of the desktop layer's background window and of the dim level. Window control and the
// workspace operations reach the window through `window` to request redraws; a screen change
// replaces it with a fresh one made by `makeWindow`.

#include "NativeDesktopLayer/CALayer/BackgroundWindow.h"
#include "qvncore/Stepper.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BackgroundLayerController {
public:
    using WindowFactory = std::function<std::shared_ptr<BackgroundWindow>()>;

    static BackgroundLayerController& shared();

    // Creates the window, orders it front and takes the dim level from the settings.
    BackgroundLayerController();
    BackgroundLayerController(const BackgroundLayerController&) = delete;
    BackgroundLayerController& operator=(const BackgroundLayerController&) = delete;

    std::shared_ptr<BackgroundWindow> window;

    // The dim level in percent of opacity, 0 to 100. Every write after the first updates the
    // dimming's opacity and the dim slider.
    qvncore::utilities::Stepper dimStepper{0, 100, 1, true};

    // Told of every later change of the dim level, at once and with the new level, after the
    // dimming was asked to follow it.
    using DimLevelObserver = std::function<void(int step)>;
    void addDimLevelObserver(DimLevelObserver observer) {
        dimLevelObservers_.push_back(std::move(observer));
    }

    // Builds a new background window for the main screen: the real window unless a test
    // installs another factory.
    void setWindowFactory(WindowFactory factory) { factory_ = std::move(factory); }
    std::shared_ptr<BackgroundWindow> makeWindow() const;

    // A signed 32-bit decimal: an optional sign and digits only; anything else, an empty text
    // or an overflow reads as 0.
    static int parseDimLevel(const std::string& text);

private:
    void dimLevelChanged(int step);

    WindowFactory factory_;
    std::vector<DimLevelObserver> dimLevelObservers_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
