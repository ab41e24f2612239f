#pragma once

// A dialog drawn at the design's fixed size on a screen that holds less of it in Qt's pixels (a
// screen that Qt scales up, as on a HiDPI desktop, or a small one): the window takes what the
// main screen's visible area holds, as a window centred on the screen does
// (Window::centerWindow), and the dialog's content scrolls inside it, so that every part of it
// can be reached. On a screen that holds the dialog, the window has the design's size.

#include <QScrollArea>
#include <QSize>
#include <QWidget>

namespace ScreenFittedDialog {

// Puts `content`, kept at `design` size, into a frameless scroll area that fills `window`.
QScrollArea* wrap(QWidget& window, QWidget* content, QSize design);

// Sizes the window and its scroll area for the main screen as it is now.
void fit(QWidget& window, QScrollArea& scroll, QSize design);

} // namespace ScreenFittedDialog
