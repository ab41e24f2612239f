// The screen-capture listing of windows and displays. Unlike the window list it names each
// window's owning application, and it includes windows that are not on screen (minimized ones,
// those of hidden applications) unless asked for on-screen windows only. Frames are in the
// top-left space.
#pragma once

#include "platform/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct SCRunningApplication {
    int32_t processID = 0;
    std::string bundleIdentifier; // empty when the application has none
    std::string applicationName;  // empty when the application has none
};

struct SCWindow {
    uint32_t windowID = 0;
    CGRect frame;
    std::optional<std::string> title;
    int32_t windowLayer = 0;
    std::optional<SCRunningApplication> owningApplication;
    bool isOnScreen = false;
};

struct SCDisplay {
    uint32_t displayID = 0;
    CGRect frame; // top-left space
};

struct SCShareableContentResult;

struct SCShareableContent {
    std::vector<SCWindow> windows; // front to back
    std::vector<SCDisplay> displays;

    using Result = SCShareableContentResult;

    // The windows are listed front to back. `excludingDesktopWindows` is accepted for the shape
    // of the call: the desktops here have no desktop-picture windows to leave out.
    static Result getShareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly);
};

// Whether this process may record the screen (and so list shareable content).
bool CGPreflightScreenCaptureAccess();

// The content, or the failure's description (the screen-recording permission is missing, for
// instance) with no content.
struct SCShareableContentResult {
    std::optional<SCShareableContent> content;
    std::string error;
};

} // namespace platform
