#include "platform/SCShareableContent.h"

#include "platform/Desktop.h"

namespace platform {

SCShareableContent::Result SCShareableContent::getShareableContent(bool /*excludingDesktopWindows*/,
                                                                   bool onScreenWindowsOnly) {
    return Desktop::backend().shareableContent(onScreenWindowsOnly);
}

bool CGPreflightScreenCaptureAccess() {
    return Desktop::backend().isScreenRecordingAllowed();
}

} // namespace platform
