#pragma once

// Puts the windows that an opened workspace's panels held back into those panels, and keeps
// every other window that was open at the time where it is.
//
// A stored window is found again by its number while the session that gave the number lasts
// and the window it was given to is still open: the window system gives the numbers of a
// client that has gone to the next one, so a window is kept with its process, and a number
// that now names another process's window (of the same application or not) is another window.
// In a later session the windows are new, so a panel takes a window of the application it held,
// the one whose title comes closest to the stored one. Windows that the program learns of only
// after the open (the first window scan of a run comes after the start-up choice) are sorted the
// same way when they are found; a panel whose window is not open stays empty until such a window
// turns up.
//
// The windows it leaves where they are stay out of the passes that pull loose windows into
// panels, until the arrangement is changed by hand (`end`). A window opened after the workspace
// is not held: it goes into a panel as any new window does.

#include "qvncore/Panel.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class PanelWindowRestore {
public:
    static PanelWindowRestore& shared();

    PanelWindowRestore();
    PanelWindowRestore(const PanelWindowRestore&) = delete;
    PanelWindowRestore& operator=(const PanelWindowRestore&) = delete;

    // This run's session: the span in which window numbers keep naming the same windows.
    const std::string& session() const { return session_; }
    // What a stored window keeps of this run: the session and the window's process, which
    // together tell the window from a later one given the same number.
    std::string stampOf(uint32_t windowID) const;

    // Starts putting back the windows of the arrangement panels (entry k is slot k + 1, its own
    // window first), which exist by now: every window known at this moment goes into its panel
    // or stays where it is. An empty arrangement restores nothing and holds nothing.
    void begin(const std::vector<std::vector<qvncore::PanelWindow>>& panels);
    // The arrangement was changed by hand: nothing is waited for or held any longer.
    void end();

    // Windows that were already open and have just been registered (a window scan found them):
    // each goes into the panel that waits for it or stays where it is.
    void placeKnownWindows();
    // A window that has just opened: true when a panel waited for it (it is in that panel now).
    // Otherwise it is not held, and may go into a panel like any new window.
    bool placeNewWindow(uint32_t windowID);

    // After every open (a card, the start-up choice, continuing the session, the next or
    // previous workspace): the windows outside the panels stand beneath the desktop layer,
    // dimmed, and beneath the panels' windows, so that none shows half dimmed through a
    // panel's cut-out. Only the person brings one of them in front again, by activating it.
    // No application is activated (a raised window takes the keyboard only from a window of its
    // own application, when that one has it).
    static void putWindowsOutsideThePanelsBeneathTheLayer();
    // The window each arrangement panel shows in front (none for an empty panel).
    static std::set<uint32_t> windowsThePanelsShow();

    // Whether the window stays where it is: passes that pull loose windows into panels leave it.
    bool holdsWhereItIs(uint32_t windowID) const { return held_.contains(windowID); }
    bool isRestoring() const { return active_; }

private:
    struct Awaited {
        uint64_t slot = 0;
        // Its place in the slot's list: the own window (0) is moved in last, so it ends in
        // front.
        size_t place = 0;
        qvncore::PanelWindow stored;
    };

    // Places or holds every loose window not held yet; answers how many it now holds anew.
    size_t holdKnownWindows();
    // Assigns the awaited windows among `candidates`, moves them in, and answers the candidates
    // that none of them took.
    std::vector<uint32_t> place(const std::vector<uint32_t>& candidates);
    bool matches(const qvncore::PanelWindow& stored, uint32_t windowID) const;
    bool isOfThisSession(const std::string& stamp) const;
    static bool isLoose(uint32_t windowID);

    const std::string session_;
    bool active_ = false;
    std::vector<Awaited> awaited_;
    std::set<uint32_t> held_;
};
