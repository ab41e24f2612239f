// The attribute, action, role and notification names of the accessibility interface, spelled
// exactly as the desktop code compares them.
#pragma once

namespace platform {

// Attributes.
inline constexpr const char* kAXPositionAttribute = "AXPosition";
inline constexpr const char* kAXSizeAttribute = "AXSize";
inline constexpr const char* kAXMinimizedAttribute = "AXMinimized";
inline constexpr const char* kAXFullScreenAttribute = "AXFullScreen";
// A window the window manager keeps at the full size of the screen's work area (both ways).
inline constexpr const char* kAXMaximizedAttribute = "AXMaximized";
inline constexpr const char* kAXRoleAttribute = "AXRole";
inline constexpr const char* kAXSubroleAttribute = "AXSubrole";
inline constexpr const char* kAXTitleAttribute = "AXTitle";
inline constexpr const char* kAXWindowsAttribute = "AXWindows";
inline constexpr const char* kAXFocusedWindowAttribute = "AXFocusedWindow";
inline constexpr const char* kAXFocusedApplicationAttribute = "AXFocusedApplication";

// Actions.
inline constexpr const char* kAXRaiseAction = "AXRaise";

// Roles and subroles.
inline constexpr const char* kAXWindowRole = "AXWindow";
inline constexpr const char* kAXApplicationRole = "AXApplication";
inline constexpr const char* kAXSystemWideRole = "AXSystemWide";
inline constexpr const char* kAXStandardWindowSubrole = "AXStandardWindow";
inline constexpr const char* kAXDialogSubrole = "AXDialog";

// Notifications.
inline constexpr const char* kAXWindowCreatedNotification = "AXWindowCreated";
inline constexpr const char* kAXWindowMovedNotification = "AXWindowMoved";
inline constexpr const char* kAXWindowResizedNotification = "AXWindowResized";
inline constexpr const char* kAXWindowMiniaturizedNotification = "AXWindowMiniaturized";
inline constexpr const char* kAXWindowDeminiaturizedNotification = "AXWindowDeminiaturized";
inline constexpr const char* kAXTitleChangedNotification = "AXTitleChanged";
inline constexpr const char* kAXUIElementDestroyedNotification = "AXUIElementDestroyed";

} // namespace platform
