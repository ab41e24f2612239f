#pragma once

// Running the main queue's work in the current turn of the event loop, for a caller at the top
// of the loop. Everything else queues through Dispatch.h and waits for the loop.

namespace platform::dispatch {

// Runs at once the work queued so far that is due, oldest first, as the event loop would in its
// next turn; for a caller at the top of the event loop (nothing of the program on its stack)
// that wants what it has just caused to happen in this turn. Work queued meanwhile waits for the
// next turn. On the main thread only; with the manual clock it runs nothing (the test's clock
// decides).
void runDueMainQueueWork();

} // namespace platform::dispatch
