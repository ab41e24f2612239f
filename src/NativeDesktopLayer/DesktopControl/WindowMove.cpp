#include "NativeDesktopLayer/DesktopControl/WindowMove.h"

#include "QvnShared/WinInfo.h"

WindowMoveResult moveWindowReadingBack(uint32_t windowID, const platform::CGRect& rect,
                                       bool doPosition, bool doSize) {
    using qvnshared::WinInfo;
    const platform::CGRect before = WinInfo::getAXUIRect(windowID);
    WindowMoveResult result;
    result.error = WinInfo::moveToRect(windowID, rect, doPosition, doSize);
    if (result.succeeded()) {
        result.moved = true;
        result.frame = rect;
        return result;
    }
    // A window that is gone or unreachable reads as the zero rectangle: it did not move.
    const platform::CGRect after = WinInfo::getAXUIRect(windowID);
    result.frame = after;
    result.moved = !after.isEmpty() && !before.isEmpty() && !(after == before);
    return result;
}
