#pragma once

// Without a display the program cannot end the ordinary way. Qt's X11 platform ends the process
// with exit() from its event processing when its connection to the X server breaks (the server
// died, the session ended), and Xlib does the same on whichever thread meets the broken
// connection. exit() then destroys the shared instances, Qt windows among them, after parts of Qt
// are gone, and the process would crash at its very end, leaving the crash marker for the next
// launch to report. The guard, installed just before the event loop runs, ends such an exit
// itself: it logs why, removes the marker and ends the process without running the destructors.

namespace EarlyExitGuard {

// Once the core library's log is open and Qt's display is open, on the main thread.
void install();
// Logs that the X server is gone, once however many parts of the program notice it.
void reportConnectionLost();
// Right before main() returns: the exit that follows is the program's own. When the X server is
// gone by then, the process ends here with the status instead, as if it had died in the loop.
void disarm(int status);

} // namespace EarlyExitGuard
