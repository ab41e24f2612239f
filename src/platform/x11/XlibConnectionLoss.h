#pragma once

// Xlib ends the process with exit() when the connection of one of its displays breaks (Qt's
// display among them), on whichever thread made the call, and exit() then runs the process's
// destructors while the other threads still use them. The handler runs instead and must not
// return: Xlib exits when it does.

namespace platform::x11 {

using XlibConnectionLostHandler = void (*)();

// After Qt opened its display: Qt installs a handler of its own then, for the whole process.
void setXlibConnectionLostHandler(XlibConnectionLostHandler handler);

} // namespace platform::x11
