#pragma once

// Qt's X11 platform ends the process with exit() when its connection to the X server breaks (the
// server died, the session ended). exit() then destroys the shared instances, Qt windows among
// them, after parts of Qt are gone, and the process would crash at its very end, leaving the
// crash marker for the next launch to report. The guard, installed just before the event loop
// runs, goes first at such an exit: it logs why, removes the marker and ends the process without
// running the destructors. The return from main() passes through it untouched.

namespace EarlyExitGuard {

// Once the core library's log is open; the last exit handler installed runs first.
void install();
// Right before main() returns: the exit that follows is the program's own.
void disarm();

} // namespace EarlyExitGuard
