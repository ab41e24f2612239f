// Moving a real window and finding out what really happened. Applications take the parts of a
// move they accept: a window may take the new position and refuse the size (a minimum size,
// size increments), which leaves it moved although the move reports a failure.
#pragma once

#include "platform/AXError.h"
#include "platform/Geometry.h"

#include <cstdint>

struct WindowMoveResult {
    platform::AXError error = platform::AXError::success;
    // Whether the window's frame changed, in full or in part. With an error it was only part of
    // the move, and `frame` says where the window ended.
    bool moved = false;
    platform::CGRect frame;

    bool succeeded() const { return error == platform::AXError::success; }
};

// Moves and/or resizes the window through accessibility, as WinInfo::moveToRect does, and on a
// failure reads the frame back to see whether part of it was taken.
WindowMoveResult moveWindowReadingBack(uint32_t windowID, const platform::CGRect& rect,
                                       bool doPosition, bool doSize);
