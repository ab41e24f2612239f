/*
 * Passes window-list queries to the desktop backend and ignores the relative window; the one level
 * key maps to layer 0.
 */
#include "platform/WindowList.h"

#include "platform/Desktop.h"

namespace platform {

std::optional<std::vector<CGWindowInfo>>
CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID /*relativeToWindow*/) {
    return Desktop::backend().windowList(option);
}

int32_t CGWindowLevelForKey(CGWindowLevelKey key) {
    switch (key) {
    case CGWindowLevelKey::normalWindow:
        return 0;
    }
    return 0;
}

} // namespace platform
