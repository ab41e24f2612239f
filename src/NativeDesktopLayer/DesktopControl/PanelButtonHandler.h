#pragma once

// The mouse handler of the panel chrome that the desktop layer draws around the arrangement
// panels: the buttons, the trays and the flyouts. It keeps the hover state that the renderer
// reads back (which button, tray item and flyout regions are under the pointer) and asks the
// background window for a hover-only redraw whenever one of those changes, never for a pointer
// that only moved.
//
// The hit tests for buttons and tray items live here too; the handler hands its hover state and
// hit tests to the desktop layer (PanelHoverQueries) while it lives.
//
// A press on a button or a tray entry is taken when the button goes down. The tap only decides
// that: what the press does (the button's action, bringing the tray entry's window forward, any
// alert or dialog) runs from the main queue after the tap has answered, so nothing slow or
// waiting for the user holds the desktop's left button. The presses are in
// PanelButtonHandlerActions.cpp; the pop-out and thumbnail buttons have their own file.

#include "NativeDesktopLayer/DesktopControl/MouseEventHandler.h"
#include "QvnShared/TrackingAreas.h"
#include "platform/Geometry.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class PanelHoverQueries;

// Which panel's flyout trigger areas hold the pointer.
struct HoverRegions {
    // Left column, top bar, its label and the dim slider.
    std::optional<uint64_t> leftRegionPanelID;
    // The button group above the panel.
    std::optional<uint64_t> winGroupPanelID;
    // The split and remove buttons and their group.
    std::optional<uint64_t> addRemovePanelID;

    friend bool operator==(const HoverRegions&, const HoverRegions&) = default;
};

class PanelButtonHandler final : public MouseEventHandler {
public:
    struct ButtonHit {
        uint64_t panelID = 0;
        qvnshared::TrackingAreas tracking = qvnshared::TrackingAreas::restoreButton;
        friend bool operator==(const ButtonHit&, const ButtonHit&) = default;
    };
    struct TrayItemHit {
        uint64_t panelID = 0;
        int index = 0;
        friend bool operator==(const TrayItemHit&, const TrayItemHit&) = default;
    };

    static PanelButtonHandler& shared();

    PanelButtonHandler();
    ~PanelButtonHandler() override;
    PanelButtonHandler(const PanelButtonHandler&) = delete;
    PanelButtonHandler& operator=(const PanelButtonHandler&) = delete;

    // MouseEventHandler.
    int priority() const override { return 100; }
    bool canHandle(platform::CGPoint point) override;
    std::vector<platform::CGRect> pressRegions() override;
    bool handleMouseDown(platform::CGPoint point) override;
    bool handleMouseDragged(platform::CGPoint point) override;
    bool handleMouseUp(platform::CGPoint point) override;
    bool handleLostMouseUp(platform::CGPoint lastSeen) override;
    // The hover update; never consumes the movement.
    bool handleMouseMoved(platform::CGPoint point) override;
    // Sets the hover state from the pointer at `point` and asks for a redraw when it changed;
    // whether the point is on the chrome. The help text is left to the caller, but hidden away
    // from the chrome. For the release of a press, whose drag moved no hover.
    bool updateHover(platform::CGPoint point);
    // Puts the help text away, also one still waiting for its pause, for a press that another
    // handler of the chrome takes to drag its control (the dim strip, a panel edge), as a press
    // on a button puts its own away. The drag moves no hover, so nothing brings the text back
    // before the pointer moves after the release.
    void hideTooltipForDrag();

    // Hit tests; lower slots win, and within a panel the order of the buttons' areas.
    static std::optional<ButtonHit> findButton(platform::CGPoint point);
    static std::optional<TrayItemHit> findTrayItem(platform::CGPoint point);
    static HoverRegions findHoverRegions(platform::CGPoint point);

    // Forgets the hover state; asks for no redraw.
    void clearHoverState();

    // Read by the renderer.
    bool isButtonHovered(uint64_t panelID, qvnshared::TrackingAreas tracking) const;
    bool isTrayItemHovered(uint64_t panelID, int index) const;
    std::optional<platform::CGPoint> currentHoverLocation() const { return hoverLocation; }
    std::optional<qvnshared::TrackingAreas> hoveredButtonTracking(uint64_t panelID) const;
    std::optional<int> hoveredTrayIndex(uint64_t panelID) const;

    std::optional<ButtonHit> hoveredButton;
    std::optional<TrayItemHit> hoveredTrayItem;
    // The pointer, while it is over an arrangement panel's chrome and nothing covers it.
    std::optional<platform::CGPoint> hoverLocation;
    bool isTrackingClickSequence = false;
    HoverRegions hoverRegions;

    // The window a panel's pin button brings forward: the active window when it shows, else the
    // tray's front window among those that show.
    static std::optional<uint32_t> getTopmostVisibleWindowInPanel(uint64_t panelID);
    // The chrome's help text on screen now; empty when none shows.
    const std::string& shownTooltip() const { return shownTooltip_; }
    // Whether a save started from a panel's save button has not finished yet.
    bool isSaveInFlight() const { return *saveInFlight_; }

private:
    // What the desktop layer reads back of the pointer; installed for the handler's life.
    std::shared_ptr<PanelHoverQueries> hoverQueries_;

    // Runs `action` from the main queue once the tap has answered, unless the handler is gone.
    void afterTapReturns(std::function<void(PanelButtonHandler&)> action);
    void handleButtonClick(uint64_t panelID, qvnshared::TrackingAreas tracking);
    // `windowID` is the entry's window as drawn when the press came, read at the press.
    void handleTrayItemClick(uint64_t panelID, int index, std::optional<uint32_t> windowID);
    void handlePinAction(uint64_t panelID);
    void handleSaveButton(uint64_t panelID);
    static QCoro::Task<void> saveFromPanel(uint64_t panelID, std::shared_ptr<bool> inFlight);
    static void animateSaveButton(uint64_t panelID);
    void handlePopOutButton(uint64_t panelID);
    void handleThumbnailButton(uint64_t panelID);

    bool hasHoverState() const { return hoverLocation || hoveredButton || hoveredTrayItem; }
    void clearAndRedrawIfHovering();

    // The chrome's help text under the pointer, shown after a pause; none hides it.
    void updateTooltip(std::optional<platform::CGPoint> point);
    std::string chromeTooltipText(platform::CGPoint point) const;
    // On a panel's frame: the ring around its window, the line along its outline, or where a
    // press takes its edge.
    static bool isOnFrame(platform::CGPoint point);
    std::string tooltipText_;
    std::string shownTooltip_;
    uint64_t tooltipGeneration_ = 0;

    // Shared with the running save's task, which lowers it when it ends however it ends.
    std::shared_ptr<bool> saveInFlight_ = std::make_shared<bool>(false);
    // Cleared first on destruction, so queued actions find the handler gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
