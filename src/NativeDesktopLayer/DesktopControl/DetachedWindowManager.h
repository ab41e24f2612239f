#pragma once

// Owner of the thumbnail cards: windows the user took out of their panels, shown as small cards
// on the desktop (DetachedWindowView) while the real window is minimised. It makes a card from
// a window (detach), returns the window into a panel and closes the card (restore,
// moveToPanel), closes cards whose windows come back by other means, keeps the focused card
// above the others and remembers where each window's card and popped-out window were last.
//
// It is also the mouse handler (priority 50) and tap observer that follows three kinds of drag
// (DetachedWindowManagerDrag.cpp): a card dragged by the user, a card just made from a window
// dragged out of its panel, and an ordinary window moved by the user; the arrangement panel
// under it is highlighted as the drop target, and the release docks it or leaves it.
//
// Spaces: cards' frames, pointer positions and bestPanelID's rectangle are bottom-left based;
// the registries' frames, detach's currentRect and the remembered pop-out rectangles top-left.

#include "NativeDesktopLayer/DesktopControl/MouseEventHandler.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class DetachedWindowView;

// What the cards tell the dimming focus, which decides the focused card and answers with
// setFocusedDetachedWindowNumber. The dimming focus installs itself with setFocusReceiver.
class DetachedWindowFocusReceiver {
public:
    virtual ~DetachedWindowFocusReceiver() = default;
    // A card became key, started a drag or was just made.
    virtual void userFocusedDetachedWindow(uint32_t cardWindowNumber) = 0;
    // The card stopped being key, a card drag ended, an application was unhidden.
    virtual void refreshSystemFocus() = 0;
    virtual void detachedWindowDidClose(uint32_t cardWindowNumber) = 0;
};

class DetachedWindowManager final : public MouseEventHandler, public MouseEventTapObserver {
public:
    static DetachedWindowManager& shared();

    DetachedWindowManager();
    ~DetachedWindowManager() override;
    DetachedWindowManager(const DetachedWindowManager&) = delete;
    DetachedWindowManager& operator=(const DetachedWindowManager&) = delete;

    // ---- Cards

    // Makes a card for the window. `currentRect` is its frame (top-left space), `at` the card's
    // centre (bottom-left space). With isPopout the card is placed and left there; without, it
    // is made during a drag of the window and follows the pointer, and a request that comes
    // when the left button is already up docks the window instead.
    void detach(uint32_t windowID, platform::CGRect currentRect, platform::CGPoint at,
                bool isPopout);
    // Returns a card's window into its tray owner panel (or the panel under the card) and
    // closes the card; without a panel the window reappears where it was.
    void restore(uint32_t windowID);
    // Puts the window into an arrangement panel, closing its card if it has one.
    void moveToPanel(uint32_t windowID, uint64_t targetPanelID, bool shouldUnminimize,
                     bool doRebuild);
    // Before a workspace switch: closes every card and shows its window again.
    void removeAllDetachedWindows();
    // The focused card goes above ordinary windows (level 1), every other card beneath them
    // (level -1). None, or a number that is no card's, lowers them all.
    void setFocusedDetachedWindowNumber(std::optional<uint32_t> cardWindowNumber);

    // ---- Queries

    // Whether the window is shown as a card.
    bool isDetached(uint32_t windowID) const { return detachedWindows.count(windowID) > 0; }
    // Whether the window's card waits, hidden, for its window to come back: the window stands
    // on a virtual desktop that is not shown.
    bool isAway(uint32_t windowID) const { return awayWindows_.count(windowID) > 0; }
    // Whether the number is a card window's.
    bool isDetachedWindowNumber(uint32_t windowNumber) const {
        return detachedWindowsByNumber.count(windowNumber) > 0;
    }
    // Whether the point (bottom-left space) lies over a card's window.
    bool isPointOverDetachedWindow(platform::CGPoint point) const;
    // The card of a source window; null when it has none.
    DetachedWindowView* card(uint32_t windowID) const;

    // The visible arrangement panel that the rectangle (bottom-left space) overlaps most; ties
    // go to the lower slot. None for a rectangle without area or overlapping no such panel.
    static std::optional<uint64_t> bestPanelID(const platform::CGRect& rect);
    // A registered, visible arrangement panel.
    static bool canDropIntoPanel(uint64_t panelID);
    // The first arrangement slot whose tray lists the window.
    static std::optional<uint64_t> trayPanelID(uint32_t windowID);

    // ---- Remembered places (for the life of the process)

    // Top-left space.
    void recordPopoutRect(uint32_t windowID, platform::CGRect frame);
    std::optional<platform::CGRect> preferredPopoutRect(uint32_t windowID) const;
    // Bottom-left space: where the window's card was when its last drag ended.
    std::optional<platform::CGPoint> preferredThumbnailOrigin(uint32_t windowID) const;

    // ---- Card drags (the card's gestures, the tap, the pointer-following after a detach)

    void beginDetachedDrag(uint32_t windowID, platform::CGPoint startPoint, bool isCentered,
                           bool shouldActivateOnDrag);
    // False when there is nothing to move.
    bool updateDetachedDrag(platform::CGPoint point);
    // False without an open card drag. A drag that moved 14 points or more drops the card.
    bool endDetachedDrag();
    void cancelDetachedDrag();
    bool hasActiveDetachedDrag() const { return dragSession.has_value(); }

    // MouseEventHandler: presses on a card while another application is active.
    int priority() const override { return 50; }
    bool canHandle(platform::CGPoint point) override;
    std::vector<platform::CGRect> pressRegions() override;
    bool handleMouseDown(platform::CGPoint point) override;
    bool handleMouseDragged(platform::CGPoint point) override;
    bool handleMouseUp(platform::CGPoint point) override;
    // A card drag whose release was lost is cancelled: the card stays, nothing docks.
    bool handleLostMouseUp(platform::CGPoint lastSeen) override;

    // MouseEventTapObserver.
    void mouseEventTapDidReceive(platform::CGEventType eventType, platform::CGPoint point,
                                 const platform::CGEvent& event) override;

    // ---- Focus

    // Not owned; the receiver takes itself out before it goes.
    void setFocusReceiver(DetachedWindowFocusReceiver* receiver) { focusReceiver_ = receiver; }
    // The reports of the cards, passed on to the receiver.
    void reportUserFocusedCard(uint32_t cardWindowNumber);
    void reportRefreshSystemFocus();
    void reportCardClosed(uint32_t cardWindowNumber);

    // ---- State

    struct DragSession {
        uint32_t windowID = 0;
        platform::CGPoint startPoint;
        platform::CGPoint startOrigin;
        bool hasMoved = false;
        bool isCentered = false;
        bool shouldActivateOnDrag = false;
    };

    // The window whose drag is followed: a real window moved by the user, or the source window
    // of a dragged card.
    std::optional<uint32_t> windowBeingDragged;
    // Last frame seen of the followed real window (top-left space).
    platform::CGRect lastRect;
    // Where the followed real window stood before its drag, when window tracking told (top-left
    // space).
    std::optional<platform::CGRect> dragOriginRect;
    // Panel shown as drop target; 0 = none.
    uint64_t lastHighlightedPanelID = 0;
    std::optional<DragSession> dragSession;
    double dragThreshold = 14;

    // The cards, by source window number and by card window number.
    std::map<uint32_t, std::shared_ptr<DetachedWindowView>> detachedWindows;
    std::map<uint32_t, std::shared_ptr<DetachedWindowView>> detachedWindowsByNumber;
    std::map<uint32_t, platform::CGRect> popoutRects;
    std::map<uint32_t, platform::CGPoint> thumbnailOrigins;

private:
    void setupObservers();
    // Runs `react` on the main queue with the process of the application a workspace
    // notification `name` tells of.
    void observeApplication(const char* name,
                            std::function<void(DetachedWindowManager&, int32_t)> react);
    void remove(uint32_t windowID, bool restoreSourceVisibility);
    std::optional<std::pair<uint32_t, DetachedWindowView*>>
    detachedWindow(platform::CGPoint point) const;
    void recordThumbnailOrigin(uint32_t windowID, platform::CGRect frame);

    // `from`: where the window stood before the moves that brought it to `rect`, when known.
    void handleWindowMoved(uint32_t windowID, platform::CGRect rect,
                           std::optional<platform::CGRect> from);
    void handleWindowUnminimized(uint32_t windowID);
    void handleAppUnhidden(int32_t processID);
    // Closes the cards of windows that have closed (or whose process has ended), ends a drag of
    // one, and forgets their places. A window that only left the desktop shown (another virtual
    // desktop is shown) is no closed one: its card is hidden until the window comes back.
    void dropGoneWindows(std::optional<int32_t> endedProcess);
    // Whether the card's window, gone from the desktop model, stands on a desktop not shown.
    bool leftTheDesktopShown(uint32_t windowID) const;

    void restoreFromDrag(uint32_t windowID);
    void handleDetachedWindowDragStarted(uint32_t windowID);
    void handleDetachedWindowDragMoved(uint32_t windowID, platform::CGRect frame);
    void handleDetachedWindowDragEnded(uint32_t windowID);
    bool handleMouseUpFallback();
    void updateFeedback(platform::CGRect rect);
    void showFeedback();
    void hideFeedback();
    void resetDragState();

    DetachedWindowFocusReceiver* focusReceiver_ = nullptr;
    // The process of each card's window, kept while the window is out of the desktop model.
    std::map<uint32_t, int32_t> cardProcesses_;
    // The windows whose cards are hidden while the windows stand on another desktop.
    std::set<uint32_t> awayWindows_;

    // Cleared first on destruction, so work queued by an observer finds the manager gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::vector<platform::ScopedObserver> observers_;
};
