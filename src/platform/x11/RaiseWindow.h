#pragma once

// Raises one of our windows to the top of its stacking layer on X11. A plain raise request of
// an application is refused by window managers with focus-stealing prevention while another
// window has the focus (openbox does so), so the request also goes to the window manager the
// way a pager sends it (`_NET_RESTACK_WINDOW`, source indication 2), which it honours. Off X11
// only the plain raise.

class QWindow;

namespace platform::x11 {

void raiseWindow(QWindow& window);

} // namespace platform::x11
