#pragma once

// Where each window that the program moved stood before the program first moved it: its own
// place, where quitting puts it back. Kept in the core's database beside the auto-saved
// session, so that a run after a crash (the windows still stand in the panels the crashed run
// gave them) still knows their own places and puts them back at its quit.
//
// The places of a run live in one row of the table "windowPlaces", rewritten as a whole in one
// transaction at each change (at once when the store is free, otherwise as soon as it is), so a
// kill right after a window moved finds its place on disk. A store without the table or the row
// reads as no places. A window is known by its number and the process that owns it: a number
// that another process's window has taken since is not that window.
//
// Main thread; the reads are synchronised, so other threads may read too.

#include "platform/Geometry.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qvncore {

class Database;

struct WindowPlace {
    int32_t processID = 0;
    // Top-left space.
    platform::CGRect frame;
    // The screens' bounds (top-left space) when the place was taken: where the window's screen
    // is still as it was, the window goes back exactly, also partly off its edge. Empty when
    // not known (a place kept by an earlier version).
    std::vector<platform::CGRect> screens;
    // The window manager kept the window maximised; `frame` is then its own size and place,
    // where the window manager puts it when that state ends.
    bool maximized = false;
    friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

class WindowPlaces {
public:
    static constexpr const char* kTable = "windowPlaces";

    // The own place of the process's window with that number; none when it has none.
    static std::optional<platform::CGRect> place(uint32_t windowID, int32_t processID);
    // The same with what else was kept with it.
    static std::optional<WindowPlace> find(uint32_t windowID, int32_t processID);
    static std::map<uint32_t, WindowPlace> all();
    // Keeps the place unless the window has one already (the first one counts).
    static void remember(uint32_t windowID, const WindowPlace& place);
    static void forget(const std::vector<uint32_t>& windowIDs);
    // Forgets the places of windows whose process has ended: those windows are gone for good.
    static void forgetWindowsOfEndedProcesses();

    // Core internals: loads the places of the store (merged under the ones this run knows),
    // and writes what waits before the store closes.
    static void attach(Database* database);
    static void detach();
};

} // namespace qvncore
