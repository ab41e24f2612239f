#pragma once

// The desktop layer's full-screen background window: a borderless, click-through window at the
// normal level that dims the main screen except over the window rectangles of the arrangement
// panels, and draws each arrangement panel's chrome (frame, title, logo, flyouts, buttons, dim
// slider, tray) from the panel model.
//
// Its content view carries three layers: the background layer (the dimming bitmap), the panel
// layer (one container per arrangement panel) and, while a thumbnail card is dragged, the
// feedback layer. Views of the chrome (glass, title, icons, tray entries) are subviews of the
// content view, found again by identifier through the view registry.
//
// Reading order: this file and BackgroundWindow.cpp (the window, the dimming, requests and
// observers), then BackgroundWindowRedrawPass.cpp (what to redraw), BackgroundWindowFrame.cpp
// (frame, title, logo), BackgroundWindowButtons.cpp (flyouts, buttons, slider) and
// BackgroundWindowTray.cpp (the tray).
//
// Window control talks to the window through the virtual request operations below; internal
// calls go to this class's own implementations, so a test double that records the requests
// sees only what others asked.

#include "NativeDesktopLayer/CALayer/ButtonStyle.h"
#include "NativeDesktopLayer/CALayer/PanelRenderModel.h"
#include "NativeDesktopLayer/CALayer/TrayIcons.h"
#include "NativeDesktopLayer/CALayer/TrayItemView.h"
#include "NativeDesktopLayer/CALayer/TrayTitleWidths.h"
#include "NativeDesktopLayer/CALayer/ViewRegistry.h"
#include "QvnShared/PanInfo.h"
#include "Utilities/Debouncer.h"
#include "platform/CALayer.h"
#include "platform/Geometry.h"
#include "platform/NSView.h"
#include "platform/NotificationCenter.h"

#include <QImage>
#include <QRegion>
#include <QVariantMap>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class LayerHostWindow;
}

class BackgroundWindow {
public:
    enum class BackgroundLayerMode {
        none = 0,
        dim = 1,
        blur = 2,
    };

    struct RoundedCorners {
        bool topLeft = true;
        bool topRight = true;
        bool bottomLeft = true;
        bool bottomRight = true;
        bool operator==(const RoundedCorners&) const = default;
    };
    struct Edges {
        bool top = false;
        bool right = false;
        bool bottom = false;
        bool left = false;
    };

    // A window with its observers registered on the desktop-layer bus.
    static std::shared_ptr<BackgroundWindow> make();

    BackgroundWindow();
    virtual ~BackgroundWindow();
    BackgroundWindow(const BackgroundWindow&) = delete;
    BackgroundWindow& operator=(const BackgroundWindow&) = delete;

    bool canBecomeKey() const { return false; }
    bool canBecomeMain() const { return false; }

    // --- Requests of other subsystems ---
    virtual void orderFrontRegardless();
    // Queued on the main queue.
    virtual void requestPanelRedraw();
    virtual void requestHoverRedraw();
    // Coalesced through `rebuildDebouncer` (0.05 s, the last request wins).
    virtual void requestFullRedraw(bool rebuildCutouts);
    virtual void requestFeedbackRedraw(std::optional<uint64_t> highlightPanelID);
    virtual void backgroundFeedback(bool show);
    virtual void rebuildBackgroundLayer(BackgroundLayerMode mode, bool cutouts);
    virtual void redrawPanelLayer(bool hoverOnly);
    virtual void cleanupAllPanels();
    virtual void removeFeedbackAndPanelLayers();
    virtual void destroyBackgroundLayer();
    virtual void createBackgroundLayer();
    virtual void createPanelLayer();
    void createFeedbackLayer();
    void enforceBackgroundLayerOrdering();
    // Outlines the arrangement panel that a dragged card would land in (none clears it). The
    // drop-target sound plays when the outline moves to a panel, not on every redraw.
    virtual void redrawFeedbackLayer(std::optional<uint64_t> highlightPanelID);

    // --- Arrangement changes (BackgroundWindowArrangement.cpp) ---
    // Detaches the slots above `newCount`, then re-creates slots 1 ... from a plan of the row:
    // the standard layout for `newCount` (0 to 3) with `rebuild`, else the current row (and one
    // more panel at the right when `newCount` > `oldCount`), validated and, when needed,
    // re-packed. Answers whether the planned row was applied. A standard layout that cannot be
    // made valid changes nothing at all; otherwise the detaching is done either way. The
    // arrangement count is left to the caller.
    bool rebuildPanelArrangement(int oldCount, int newCount, bool rebuild);
    // Moves and sizes the windows of every arrangement panel's tray to its window area.
    void resizePanelWindows();
    // The bus handlers: a new count with its standard layout ("panels" 0 to 3; other values are
    // ignored), one more panel at the right when it fits, one panel fewer, and a re-validation
    // of the row. Each redraws at once and ends with "qvnPanelChanged".
    void handlePanelArrangement(const QVariantMap& userInfo);
    void handleAddArrangementPanel();
    // Whether a panel added at the right end of the row fits on the screen: the rule of
    // "qvnAddArrangementPanel", which the add button shows too.
    bool hasRoomForAnotherPanel() const;
    void handleDelArrangementPanel();
    void handleRebuildPanels();

    // The window number of the tray entry at `index` of the panel as last drawn.
    virtual std::optional<uint32_t> getTrayWindowID(uint64_t panelID, int index) const;
    // Whether a click on the button may act.
    bool isButtonEnabled(const qvnshared::PanInfo& panelInfo,
                         qvnshared::TrackingAreas tracking) const;
    ButtonStyle getButtonStyle(const qvnshared::PanInfo& panelInfo,
                               qvnshared::TrackingAreas tracking) const;
    std::string panelButtonTooltipText(qvnshared::TrackingAreas tracking,
                                       const qvnshared::PanInfo& panelInfo) const;

    BackgroundLayerMode backgroundMode() const { return backgroundMode_; }
    bool backgroundCutouts() const { return backgroundCutouts_; }

    // --- The redraw pass ---
    std::vector<PanelRenderState> buildPanelRenderStates(bool recalculateTracking);
    static bool isHoveringAnyLeftTrigger(platform::CGPoint point,
                                         const std::vector<PanelLayout>& layouts);
    // The panel's active window when it shows, else its tray's front window among those that
    // show (not hidden, not a card, a z-order stamp above 0).
    static std::optional<uint32_t> getTopmostVisibleWindow(const qvnshared::PanInfo& panelInfo);
    // Counts no further than `atMost`: the chrome only asks whether a panel shows none, one or
    // more, and asking each window of a crowded tray whether it is minimised, several times a
    // pass, grew each change of the panel with its windows.
    int countVisibleWindows(const qvnshared::PanInfo& panelInfo,
                            int atMost = std::numeric_limits<int>::max()) const;
    void cleanupPanelViews(int64_t panelID);
    // What the last pass decided per panel id; for tests and the benchmarks.
    // What the last change asked the window to repaint (device pixels); the whole window unless
    // the change knew its region.
    const QRegion& lastDisplayRegion() const { return lastDisplayRegion_; }
    const std::map<int64_t, PanelRedrawDecision>& lastPassDecisions() const {
        return lastPassDecisions_;
    }

    // --- Geometry helpers of the frame ---
    static QPainterPath createSelectiveRoundedPath(platform::CGRect rect, double radius,
                                                   RoundedCorners corners);
    static QPainterPath createPartialBorderPath(platform::CGRect rect, double radius,
                                                RoundedCorners roundedCorners, Edges edges);
    static std::map<int64_t, NeighborCornerRoundingSnapshot>
    computeNeighborRoundedCorners(const std::vector<PanelLayout>& layouts);
    RoundedCorners determineRoundedCorners(const PanelRenderState& state, bool flyoutVisible) const;

    // --- State ---
    std::shared_ptr<platform::NSSlider> dimSlider;
    std::vector<std::shared_ptr<platform::CAShapeLayer>> feedbackSubLayers;
    std::map<int64_t, std::shared_ptr<platform::CALayer>> panelContainers;
    std::map<int64_t, PanelRenderSnapshot> lastRenderSnapshots;
    std::map<int64_t, std::vector<std::shared_ptr<TrayItemView>>> trayItemViews;
    std::map<int64_t, std::vector<uint32_t>> trayItemWindowIDs;
    std::optional<platform::CGRect> screenFrame;
    // Keeps the global mouse-down monitor registered for the life of the window.
    std::shared_ptr<void> focusOrderMonitor;
    std::shared_ptr<platform::CALayer> backgroundLayer;
    std::shared_ptr<platform::CALayer> panelLayer;
    std::shared_ptr<platform::CALayer> feedbackLayer;
    Debouncer rebuildDebouncer{0.05};

    ViewRegistry& viewRegistry();
    platform::NSView& contentView() const;
    platform::LayerHostWindow& hostWindow() const { return *host_; }
    // The window's content as a person would see it over a black desktop, one pixel per point.
    QImage snapshot() const;

    // The bring-to-front rules.
    void handleAppActivated(int32_t activatedPID);
    void handleGlobalMouseDown(platform::CGPoint location);
    bool isQvnInteraction(platform::CGPoint location) const;

    // The slider's action: the dim level follows the knob.
    void sliderValueChanged(platform::NSSlider& slider);

    static const char* panelFrameTooltipText();
    static const char* trayTooltipText();
    static const char* desktopDimSliderTooltipText();

private:
    void registerObservers();
    // Runs `work` on the main queue (after `delay` seconds) unless the window is gone by then.
    void onMainQueue(std::function<void(BackgroundWindow&)> work, double delay = 0.0);
    void observe(const char* name,
                 std::function<void(BackgroundWindow&, const platform::Notification&)> work);
    void setNeedsDisplay();
    void setNeedsDisplay(const QRegion& region);
    // The pixels the panel's chrome (its layers and its views) may paint, as drawn now: the
    // bounds of each part apart, so that a tray wider than its panel does not take in the band
    // of screen between them (the other panels' chrome).
    QRegion panelPaintedRegion(int64_t panelID) const;
    int dimStep() const;

    // Frame, title, logo (one panel).
    void redrawPanel(PanelRenderState& state, const QColor& foreground, const QColor& desktop,
                     bool flyout, platform::CALayer& container, bool hoverOnly);
    std::shared_ptr<platform::NSVisualEffectView>
    createGlassMaterialView(const std::string& identifier, platform::CGRect frame,
                            double cornerRadius, uint8_t maskedCorners, bool isFlyout);
    void createOrUpdateBorderStroke(platform::CALayer& container, const std::string& identifier,
                                    platform::CGRect rect, double cornerRadius,
                                    RoundedCorners roundedCorners, Edges edges, double zPosition,
                                    bool isHidden);
    void redrawLogo(platform::CGRect frame, int64_t panelID, platform::CALayer& container);
    void hideLogo(int64_t panelID, platform::CALayer& container);
    // The desktop's own picture, undimmed, over the window area of a panel that shows no
    // window (`windowRect` top-left based, as the model keeps it): the dimming's hole there
    // would show whatever window lies behind the layer instead of the logo.
    void redrawDesktopPicture(platform::CGRect windowRect, int64_t panelID,
                              platform::CALayer& container);
    void hideDesktopPicture(int64_t panelID, platform::CALayer& container);
    // The empty panels show the desktop's new picture: a redraw pass leaves a panel whose
    // windows did not change as it is, and would keep the picture read before for good.
    void refreshDesktopPictures();
    void renderTitle(const PanelRenderState& state, const QColor& foreground, bool flyout);
    void updateSeparatorView(const std::string& identifier, platform::CGRect frame,
                             const std::string& aboveViewIdentifier, bool isHidden);
    void redrawButtonSeparator(const PanelRenderState& state, qvnshared::TrackingAreas aboveButton);
    void redrawTopButtonSeparator(const PanelRenderState& state,
                                  qvnshared::TrackingAreas leftOfButton);
    void redrawRightButtonSeparator(const PanelRenderState& state,
                                    qvnshared::TrackingAreas aboveButton);

    // Flyouts, buttons, slider.
    void redrawFlyout(const PanelRenderState& state, platform::CALayer& container);
    void redrawTopFlyout(const PanelRenderState& state, platform::CALayer& container);
    void redrawRightFlyout(const PanelRenderState& state, platform::CALayer& container);
    void hideRightSideFlyouts(int64_t panelID, platform::CALayer& container);
    void redrawButton(const PanelRenderState& state, qvnshared::TrackingAreas tracking,
                      platform::CALayer& container);
    void hideFlyoutButton(int64_t panelID, qvnshared::TrackingAreas tracking);
    std::shared_ptr<platform::NSView>
    createOrUpdateHoverHighlight(const std::string& identifier, platform::CGRect frame,
                                 double cornerRadius, double opacity, bool isHovered,
                                 const platform::NSView* positionAbove);
    std::shared_ptr<platform::NSImageView> createButtonIconView(const std::string& name,
                                                                double pointSize, ButtonStyle style,
                                                                platform::CGSize parentSize);
    void createOrUpdateSlider(platform::CGRect rect);
    void hideGlass(const std::string& identifier);
    void hideStroke(int64_t panelID, const std::string& name);

    // The tray.
    void renderTray(const PanelRenderState& state, const QColor& desktop);
    void updateTrayHoverEffects(int64_t panelID);
    void hideTrayViews(int64_t panelID);
    void clearTray(qvnshared::PanInfo& panel);

    std::unique_ptr<platform::LayerHostWindow> host_;
    std::unique_ptr<ViewRegistry> viewRegistry_;
    BackgroundLayerMode backgroundMode_ = BackgroundLayerMode::dim;
    bool backgroundCutouts_ = true;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::vector<platform::ScopedObserver> observers_;
    std::map<int64_t, PanelRedrawDecision> lastPassDecisions_;
    QRegion lastDisplayRegion_;
    // What the dimming bitmap was last made from: the same again makes the same bitmap.
    struct BackgroundBuild {
        const platform::CALayer* layer = nullptr;
        BackgroundLayerMode mode = BackgroundLayerMode::none;
        int step = 0;
        bool cutouts = false;
        platform::CGRect frame;
        double screenHeight = 0.0;
        std::vector<platform::CGRect> cutoutRects;
        bool operator==(const BackgroundBuild&) const = default;
    };
    std::optional<BackgroundBuild> lastBackgroundBuild_;
    // The panel the drop-target outline was last drawn around; none while nothing is outlined.
    std::optional<uint64_t> outlinedPanelID_;
    TrayTitleWidths trayTitleWidths_;
    TrayIcons trayIcons_;
};

// Adds to `parentLayer` the drop-target outline of the arrangement panel `highlightPanelID`
// (its window rectangle, as cut out of the dimming) and answers the shapes added; none without
// an identifier or for a panel that is not an arrangement panel. `screenRect` is bottom-left
// based with origin 0.
std::vector<std::shared_ptr<platform::CAShapeLayer>>
drawBackgroundFeedback(platform::CALayer& parentLayer, platform::CGRect screenRect,
                       std::optional<uint64_t> highlightPanelID);
