#pragma once

// Qt places windows in its virtual-desktop space: top-left based, from the top-left corner of
// the whole desktop (on X11 the root window's), which is the primary screen's corner only when
// no screen lies left of or above it. The model's top-left space starts at the primary screen's
// top-left corner; window frames and mouse points are bottom-left based from its bottom-left
// corner. Every conversion between Qt's global coordinates and ours goes through here.

#include "platform/Geometry.h"

#include <QPointF>
#include <QRect>

namespace platform::QtScreenSpace {

// Where the primary screen's top-left corner lies in Qt's space: Qt's primary screen on a
// window system; otherwise (the offscreen platform of the tests) as the screens of the desktop
// backend lie around the primary one.
CGPoint primaryOrigin();

// Bottom-left space (window frames, pointer positions).
CGRect fromQt(const QRect& rect);
QRect toQt(const CGRect& frame);
CGPoint pointFromQt(const QPointF& global);
QPointF pointToQt(CGPoint point);

// The model's top-left space.
CGRect topLeftFromQt(const QRect& rect);

} // namespace platform::QtScreenSpace
