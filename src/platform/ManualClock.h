#pragma once

// Test control of the dispatch layer: a clock that moves only when told to.

namespace platform::dispatch {

struct ManualClock {
    // Switches to the manual clock at `startTime` (seconds since 1970) and drops queued work.
    static void install(double startTime = 1'700'000'000.0);
    // Back to the wall clock and Qt's event loop; drops queued work.
    static void uninstall();
    static bool isInstalled();

    // Runs everything due within `seconds`, each block at its own due time, in due order.
    static void advance(double seconds);
    // Runs everything due now, including what that work queues for now.
    static void runUntilIdle();
    // Number of blocks waiting (cancelled items included until their time comes).
    static int pendingCount();
};

} // namespace platform::dispatch
