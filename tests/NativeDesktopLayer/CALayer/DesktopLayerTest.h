#pragma once

// Fixture for the desktop layer: the real background window over the simulated desktop, with a
// scripted pointer (the hover state and hit tests the mouse handlers would give), helpers that
// build standard arrangements with windows in their trays, and screenshots of what a person
// would see.

#include "../PlacementTest.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/CALayer/PanelHoverQueries.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "platform/LayerHostWindow.h"
#include "platform/NSView.h"
#include "platform/SharedInstances.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace quorvane::layer {

using placement::PlacementTest;
using platform::CALayer;
using platform::CGPoint;
using platform::CGRect;
using platform::NSView;
using qvnshared::AppInfo;
using qvnshared::PanInfo;
using qvnshared::Rect;
using qvnshared::WinInfo;

// What the pointer handlers would answer.
class ScriptedHover : public PanelHoverQueries {
public:
    std::optional<CGPoint> location;
    std::optional<PanelButtonRef> button;
    std::optional<PanelTrayItemRef> trayItem;
    std::optional<PanelButtonRef> buttonHit;
    std::optional<PanelButtonRef> edgeHit;
    bool sliderHit = false;

    std::optional<CGPoint> currentHoverLocation() const override { return location; }
    std::optional<PanelButtonRef> hoveredButton() const override { return button; }
    std::optional<PanelTrayItemRef> hoveredTrayItem() const override { return trayItem; }
    std::optional<PanelButtonRef> findButton(CGPoint) const override { return buttonHit; }
    std::optional<PanelButtonRef> findHitZone(CGPoint) const override { return edgeHit; }
    bool dimmerSliderCanHandle(CGPoint) const override { return sliderHit; }
};

class DesktopLayerTest : public PlacementTest {
protected:
    void SetUp() override;

    static BackgroundWindow& window() { return *BackgroundLayerController::shared().window; }
    ScriptedHover& hover() { return *hover_; }

    // Standard arrangements of one to three panels on the 1440 x 900 screen.
    static void standardArrangement(int panels);
    // A window of application `pid` titled `title` placed in the panel's tray (the first one
    // also becomes the panel's main window).
    static uint32_t windowInPanel(uint64_t panel, int32_t pid, const std::string& title);

    // A pass as the redraw requests run it.
    static void pass(bool hoverOnly = false) { window().redrawPanelLayer(hoverOnly); }
    // Points the pointer at the middle of a tracking area of a panel.
    void pointAt(uint64_t panel, qvnshared::TrackingAreas area);
    void pointAway();

    static std::shared_ptr<NSView> view(const std::string& identifier);
    // A view that exists and shows (itself; its superview chain is the content view).
    static bool shows(const std::string& identifier);
    static std::shared_ptr<CALayer> containerLayer(uint64_t panel, const std::string& name);
    static std::string id(uint64_t panel) { return std::to_string(panel); }

    // The desktop a person would see: the desktop's picture (a wallpaper of its own where the
    // desktop has none), the simulated windows, and the layer on top.
    static QImage composedScreen();
    static void saveScreenshot(const QImage& image, const std::string& name);

private:
    std::shared_ptr<ScriptedHover> hover_;
};

} // namespace quorvane::layer
