// Where the pointer is, read on demand rather than from an event.
#pragma once

#include "platform/Geometry.h"

namespace platform {

struct NSEvent {
    // The pointer position in the bottom-left space (origin at the bottom-left of the primary
    // display, y up).
    static CGPoint mouseLocation();
};

} // namespace platform
