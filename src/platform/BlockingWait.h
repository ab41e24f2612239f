#pragma once

// A wait that blocks its thread, for the few waits that cannot be awaited because no event loop
// may run any more (the last writes at exit); everything else awaits a delay of the dispatch
// layer. It goes through the dispatch clock all the same, so tests see it on the manual clock.

namespace platform::dispatch {

// Blocks the calling thread for `seconds`. On the manual clock no thread blocks: the clock moves
// on by that much at once and nothing queued runs, so a test sees how long the code would have
// waited.
void blockFor(double seconds);

} // namespace platform::dispatch
