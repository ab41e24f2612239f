// The panel registry. An arrangement panel is one slot of the side-by-side row in the middle of
// the main screen (slots 1 ... N, left to right) with a main window and a tray of further
// windows; a window panel is the model's frame around one tracked window, keyed by that window.
// Every panel carries its window rectangle, the rectangles derived from it and its 30 tracking
// areas (PanInfoTrackingAreas.cpp).
#pragma once

#include "QvnShared/Rect.h"
#include "QvnShared/StateInfo.h"
#include "QvnShared/TrackingAreas.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace qvnshared {

class ArrangementRects;

// windowRect grown by 10 on each side.
Rect calcPanelRect(const Rect& windowRect);
// The panel rectangle grown by 40 to the left, top and right and by 52 below.
Rect calcSupersetRect(const Rect& windowRect);

class PanInfo : public StateInfo {
public:
    // Registers a new panel (and records it as the main window's panel), or overwrites the
    // visible and resizable flags and the rectangles of the registered one, keeping its windows,
    // tray and tracking areas. All-zero ids make a plain value.
    PanInfo(unsigned int windowID, unsigned int iconID, uint64_t arrangementID, bool visible,
            bool resizable, Rect windowRect);
    PanInfo(const PanInfo& other) = default;
    PanInfo& operator=(const PanInfo& other) = default;

    // An arrangement panel's id depends only on its slot, a window panel's only on its window.
    static uint64_t getPanelID(unsigned int windowID, unsigned int iconID, uint64_t arrangementID);
    static uint64_t panelIDFromArrangementID(uint64_t arrangementID);
    static uint64_t panelIDFromWindowID(unsigned int windowID);

    static int getArrangementCount();
    // Only stores the count; registered slots are not touched.
    static void setArrangementCount(int count);
    // Slots 1 ... count in order, registered or not.
    static std::vector<uint64_t> getAllArrangementKeys();
    // Every registered slot in slot order, whatever the count: a slot may be registered before
    // the count is raised to it, and must not be missed.
    static std::vector<uint64_t> getRegisteredArrangementKeys();

    // Registry reads and writes. An unregistered id reads as 0, false or empty and is ignored by
    // setters.
    static bool doesExist(uint64_t panelID);
    static PanInfo getPanInfo(uint64_t panelID);
    static bool isArrangement(uint64_t panelID);
    static bool isVisible(uint64_t panelID);
    static bool isResizable(uint64_t panelID);
    static uint64_t getUniqueID(uint64_t panelID);
    static unsigned int getWindowID(uint64_t panelID);
    // The window that panel commands act on: the most recently brought forward registered window
    // of the tray, else the main window.
    static unsigned int getActiveWindowID(uint64_t panelID);
    static std::vector<unsigned int> getTray(uint64_t panelID);
    static std::vector<CGRect> getWindowsInTray(uint64_t panelID);
    static Rect getWindowRect(uint64_t panelID);
    // Makes the window the panel's main window and puts it in the tray; window 0 only clears the
    // main window.
    static void setWindowID(uint64_t panelID, unsigned int windowID);
    // Tray membership; a window sits in at most one arrangement tray.
    static void addWindowID(uint64_t panelID, unsigned int windowID);
    static void delWindowID(uint64_t panelID, unsigned int windowID);
    // Forgets the panel. The registered windows of an arrangement panel's tray go to the slot on
    // its left, or back to their previous frames when it was the first slot.
    static void eraseContainerEntry(uint64_t panelID);

    static int getPanelTrackingSize() { return 10; }
    static int getTraySize() { return 52; }
    static int getFlyoutSize() { return 40; }
    static int getFlyoutButtonSize() { return 32; }
    static Rect getSupersetOffsets() { return Rect(40, 40, 80, 92); }
    // 22 once an arrangement planner has described a screen, 0 before.
    static int getGapSize();
    // The width of a panel added at the right of the arrangement.
    static int getNewRectSize();
    // The union of the superset areas of the registered arrangement panels.
    static CGRect getArrangementCGRect();
    // The planner made at start-up for the main display.
    static ArrangementRects& arrangementRects();

    // Called after every change of a registered panel's rectangles, flags, tracking areas or
    // tray entries, of the registry and of the arrangement count: all that the chrome's hit
    // zones are made of. One observer; an empty function removes it.
    static void setChangeObserver(std::function<void()> observer);

    // The object's own key; no lookup.
    uint64_t getPanelID() const { return key; }
    // Member reads go to the registry by key.
    unsigned int getWindowID() const;
    uint64_t getArrangementID() const;
    bool isArrangement() const;
    bool isVisible() const;
    bool isResizable() const;
    std::vector<unsigned int> getTray() const;
    std::vector<CGRect> getWindowsInTray() const;
    Rect getWindowRect() const;
    Rect getPanelRect() const;
    Rect getSupersetRect() const;
    CGRect getWindowCGRect() const;
    CGRect getPanelCGRect() const;
    CGRect getSupersetCGRect() const;

    // Writes the window rectangle and the rectangles derived from it into the object and, when
    // registered, the stored record; the tray rectangle becomes zero and tracking areas are left.
    void setWindowRect(Rect rect);
    void setWindowCGRect(CGRect rect);
    void setTrayCGRect(CGRect rect);
    // Empties the tray item rectangles of the object and, when registered, of the stored record.
    void clearWindowsInTray();
    void addWindowInTray(CGRect rect);
    void eraseContainerEntry();

    // Recomputes the 30 areas from the window rectangle and slot, stores them and refreshes the
    // arrangement rectangle.
    void calcTrackingAreas();
    // The object's own area, as computed or copied.
    CGRect getTrackingArea(TrackingAreas area) const;
    // The arrangement neighbour across a left or right edge or corner; 0 otherwise.
    uint64_t getNeighborID(TrackingAreas area) const;

    unsigned int windowID = 0;
    unsigned int iconID = 0;
    uint64_t arrangementID = 0;
    bool visible = false;
    bool resizable = false;
    Rect windowRect;
    Rect trayRect;
    Rect panelRect;
    Rect supersetRect;
    std::array<Rect, kTrackingAreaCount> trackingAreas{};
    std::vector<unsigned int> tray;
    std::vector<CGRect> windowsInTray;
};

} // namespace qvnshared
