#pragma once

// Where a window put back at a place it had earlier can stand: the screens may have shrunk or
// gone since the window stood there.

#include "platform/Geometry.h"

// The rectangle (top-left space) moved, and made smaller where it is larger, until it lies wholly
// within the screen it overlaps most (the nearest screen when it overlaps none). Unchanged where
// it fits already, and when no screen is known.
platform::CGRect fittedOnScreen(const platform::CGRect& rect);
