#pragma once

// Pulls windows into the arrangement panels. A new window of another application goes into the
// arrangement panel it overlaps most, moved and sized to it; when the arrangement changes, one
// pass over every known window does the same for each loose one and fits every panel again.
// While an opened workspace puts its windows back (PanelWindowRestore), a window is first
// offered to it, and the windows it leaves where they are are not pulled in until the
// arrangement is changed by hand. It keeps no state of its own: each decision reads the window
// and panel registries.

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class WindowSuckManager {
public:
    static WindowSuckManager& shared();

    WindowSuckManager();
    WindowSuckManager(const WindowSuckManager&) = delete;
    WindowSuckManager& operator=(const WindowSuckManager&) = delete;

    // None when the window is not registered; true when it was moved into a panel. A window
    // that would not move is not counted as placed.
    std::optional<bool> maybeSuckWindowIntoPanels(uint32_t windowID);
    // Every registered window once; when any moved, every arrangement panel is fitted and the
    // panels are rebuilt.
    void suckWindowsIntoPanels();

private:
    // Stamps the windows a full pass moved in the order they stand on the screen, back to front.
    static void stampAsTheyStand(const std::vector<uint32_t>& moved);
    // Whether the window went into the panel.
    bool moveWindowToPanel(uint32_t windowID, uint64_t panelID);
    void fitPanelOf(uint32_t windowID);
    static std::optional<uint64_t> trayPanelID(uint32_t windowID);

    void windowCreated(const platform::Notification& notification);
    void arrangementChanged();
    void knownWindowsRegistered();
    void onMainQueue(void (WindowSuckManager::*work)());

    // Cleared first on destruction, so work queued by an observer finds the puller gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::vector<platform::ScopedObserver> observers_;
};
