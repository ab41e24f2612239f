#pragma once

// The main screen's rectangles in the bottom-left space of window frames. Read afresh on every
// call, so a screen change is seen at once; the zero rectangle when there is no main screen.

#include "platform/Geometry.h"

namespace Screen {

// The main screen's frame.
platform::CGRect full();
// The frame without the menu bar and the Dock.
platform::CGRect visible();

} // namespace Screen
