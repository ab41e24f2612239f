#pragma once

// Where a window put back at a place it had earlier can stand: the screens may have shrunk or
// gone since the window stood there.

#include "platform/Geometry.h"

#include <cstdint>
#include <vector>

// The rectangle (top-left space) moved, and made smaller where it is larger, until it lies wholly
// within the screen it overlaps most (the nearest screen when it overlaps none). Unchanged where
// it fits already, and when no screen is known.
platform::CGRect fittedOnScreen(const platform::CGRect& rect);

// The rectangle unchanged while the screen it overlapped most among `screensThen` (bounds in
// the top-left space, as they were when the window stood there) is still there as it was:
// a person may keep a window partly off the screen's edge. Fitted on screen as above where
// that screen has changed or gone, or where the screens of then are not known.
platform::CGRect placedOnScreen(const platform::CGRect& rect,
                                const std::vector<platform::CGRect>& screensThen);

// The own place of a window the program moved (WinInfo's original rectangle), placed on the
// screens as they are now.
platform::CGRect ownPlaceOnScreen(uint32_t windowID);
