#pragma once

// The main queue, the global queue and the clock that everything time-based goes through.
//
// In the program the main queue runs on Qt's event loop and the clock is the wall clock. Tests
// switch to the manual clock (ManualClock.h): time stands still until a test advances it, and
// queued work runs only when the test asks, so no test waits on real time.

#include "platform/DispatchWorkItem.h"

#include <functional>

namespace platform::dispatch {

// Seconds since 1970.
double now();

// Seconds on a clock that never jumps; the base of every delay.
double monotonicNow();

bool isMainThread();

struct MainQueue {
    static void async(std::function<void()> block);
    static void async(WorkItemPtr item);
    static void asyncAfter(double seconds, std::function<void()> block);
    static void asyncAfter(double seconds, WorkItemPtr item);
};

struct GlobalQueue {
    // Runs `block` off the main thread (on the manual clock: on the main thread, in turn with
    // the main queue, so tests stay deterministic).
    static void async(std::function<void()> block);
    // Waits until every block handed to the global queue has finished, at most `timeoutSeconds`;
    // answers whether it has. The program calls it before the shared instances go, so no block
    // still uses them. (On the manual clock the blocks wait in the main queue: nothing runs.)
    static bool waitUntilIdle(double timeoutSeconds);
};

} // namespace platform::dispatch
