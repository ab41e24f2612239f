#pragma once

// The program's own windows (Qt top-level widgets) seen the way the rest of the program handles
// windows: frames in the bottom-left screen space, window levels, ordering front and out. Qt places
// windows in the top-left space of the primary screen; the conversion happens here only.

#include "platform/Geometry.h"

class QWidget;
class QWindow;

namespace WindowFrame {

// The window's frame, bottom-left based: the frame it was last given, until something other than
// this program moves or sizes it. The window system reports each move some time after it was
// asked for, so right after a quick series of moves (a card dragged) Qt's own geometry steps back
// through the earlier positions; those are not where the window is going.
platform::CGRect frame(const QWidget& window);
// The frame with the title bar and borders the window manager adds (the same as frame() where
// there is none), bottom-left based.
platform::CGRect outerFrame(const QWidget& window);
// Moves and sizes the window to a bottom-left based frame (whole points).
void setFrame(QWidget& window, const platform::CGRect& frame);

// The window's alpha, 0 to 1, exactly as last set (1 until set). Qt keeps opacity in 8 bits,
// and some platforms blend nothing, so the value is kept beside the one the window system gets.
double alpha(const QWidget& window);
void setAlpha(QWidget& window, double alpha);

// The window's level (platform::WindowLevels); creates the native window when needed.
int level(const QWidget& window);
void setLevel(QWidget& window, int level);

// Shows the window without activating it and stacks it in front of its level.
void orderFrontRegardless(QWidget& window);
// Shows it, stacks it in front of its level and gives it the keyboard focus.
void makeKeyAndOrderFront(QWidget& window);
void orderOut(QWidget& window);

// The native window, created on first use.
QWindow* handle(QWidget& window);

} // namespace WindowFrame
