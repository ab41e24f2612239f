#pragma once

// Asks the compositor to blur what lies behind one of our windows, through the
// `_KDE_NET_WM_BLUR_BEHIND_REGION` property (an empty region: the whole window), which common
// compositors honour. Where none does, the window just stays translucent. Nothing off X11.

class QWindow;

namespace platform::x11 {

void setBlurBehind(QWindow& window, bool enabled);

} // namespace platform::x11
