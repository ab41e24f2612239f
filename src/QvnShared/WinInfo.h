// The window registry: every window of other applications that the program tracks, keyed by its
// window number, with its frames, its panel and tray, its z-order stamp and its accessibility
// element. The second half of the class (WinInfoOperations.cpp) acts on the real window through
// the platform: minimize, unhide, raise, full-screen and focus queries.
#pragma once

#include "QvnShared/AppInfo.h"
#include "QvnShared/Rect.h"
#include "QvnShared/StateInfo.h"
#include "platform/AXError.h"
#include "platform/AXUIElement.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvnshared {

class WinInfo : public StateInfo {
public:
    // Registers a new window (looking up its accessibility element through its application), or
    // overwrites the title, layer, frame and previous frame of the registered one; window 0 makes
    // a plain value.
    WinInfo(unsigned int windowID, std::string title, int windowLayer, int processID,
            std::string bundle, std::string name, CGRect frame);
    WinInfo(const WinInfo& other) = default;
    WinInfo& operator=(const WinInfo& other) = default;

    // Registry reads and writes. An unregistered window reads as 0, "" or a zero rectangle and
    // is ignored by setters.
    static std::vector<uint64_t> getAllKeys();
    static bool doesExist(unsigned int windowID);
    static WinInfo getWinInfo(unsigned int windowID);
    static int getProcessID(unsigned int windowID);
    static std::string getTitle(unsigned int windowID);
    static std::string getName(unsigned int windowID);
    static void setTitle(unsigned int windowID, std::string title);
    static CGRect getRect(unsigned int windowID);
    static CGRect getPreviousRect(unsigned int windowID);
    static CGRect getOriginalRect(unsigned int windowID);
    // Whether the program moved the window (in this run, or in a run that ended without putting
    // it back): its original frame is then the own place it goes back to.
    static bool hasOwnPlace(unsigned int windowID);
    // The frame only; panels are not touched.
    static void setRect(unsigned int windowID, CGRect rect);
    // Origin or size of the frame, keeping the window's own panel in step.
    static void setPosition(unsigned int windowID, CGPoint position);
    static void setSize(unsigned int windowID, CGSize size);
    static uint64_t getPanelID(unsigned int windowID);
    static void setPanelID(unsigned int windowID, uint64_t panelID);
    static void setTrayID(unsigned int windowID, uint64_t trayID);
    static uint64_t getZOrder(unsigned int windowID);
    static void setZOrder(unsigned int windowID, uint64_t zOrder);
    // Stamps the window as the most recently brought forward. The counter advances even for an
    // unknown window.
    static void bringToFront(unsigned int windowID);
    // Called after every bringToFront with its window: the window a panel shows in front (the
    // one its commands act on) may have changed. One observer; an empty function removes it.
    static void setFrontObserver(std::function<void(unsigned int)> observer);
    // Moves and/or resizes the real window through accessibility; the stored frame is unchanged.
    static platform::AXError moveToRect(unsigned int windowID, CGRect rect, bool move, bool resize);
    // The live frame read through accessibility; zero on any failure.
    static CGRect getAXUIRect(unsigned int windowID);
    // Forgets the window, its own panel and its place in every arrangement panel.
    static void eraseContainerEntry(unsigned int windowID);

    // The window number behind an accessibility window element; 0 when there is none.
    static uint32_t getWindowID(const AXUIElementRef& element);
    static void setPosition(const AXUIElementRef& element, CGPoint position);
    static void setSize(const AXUIElementRef& element, CGSize size);
    static void setTitle(const AXUIElementRef& element, std::string title);

    // Member reads go to the registry by key, so an object reflects later changes to its record.
    uint64_t getPanelID() const;
    std::string getTitle() const;
    int getWindowLayer() const;
    int getProcessID() const;
    CGRect getRect() const;
    CGRect getPreviousRect() const;
    // Not minimized and overlapping an active display with a positive area, read live.
    bool isOnScreen() const;
    platform::AXError moveToRect(CGRect rect, bool move, bool resize) const;

    // Window operations on the platform. Those that need the element search the registered
    // application first and then every running application.
    static std::optional<AXUIElementRef>
    findAXElement(uint32_t windowID, std::optional<int32_t> processID, bool allowFallback);
    static bool isMinimized(uint32_t windowID);
    static bool setMinimized(uint32_t windowID, bool minimized);
    static bool minimize(uint32_t windowID) { return setMinimized(windowID, true); }
    static bool unminimize(uint32_t windowID) { return setMinimized(windowID, false); }
    // Asks the window manager to keep the window at the full size of the screen, or (false)
    // to give it back its own size.
    static bool setMaximized(uint32_t windowID, bool maximized);
    static bool isHidden(uint32_t windowID);
    static bool unhide(uint32_t windowID);
    // Activates the application (unhiding it first) and raises the window.
    static bool open(uint32_t windowID);
    static bool isFullscreen(uint32_t windowID);
    // Whether the window has the system-wide focus; it need not be registered.
    static bool isFocused(uint32_t windowID);
    static std::optional<QImage> getAppIcon(unsigned int windowID);
    static std::optional<QImage> getAppIcon(int processID);

    static uint64_t keyFor(unsigned int windowID) { return windowID; }

    uint32_t windowID = 0;
    uint64_t panelID = 0;
    uint64_t trayID = 0;
    std::string title;
    int32_t windowLayer = 0;
    int32_t processID = 0;
    std::string bundle;
    std::string name;
    CGRect rect;
    CGRect previousRect;
    CGRect originalRect;
    AXUIElementRef axElement;
    uint64_t zOrder = 0;
};

// The element of the application's window with this number, or null.
AXUIElementRef getWindowAXUIElementRef(const AXUIElementRef& appElement, unsigned int windowID);

} // namespace qvnshared
