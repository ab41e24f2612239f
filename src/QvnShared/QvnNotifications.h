// Names and user-info keys of the two in-process notification buses.
//
// Bus 1, the desktop-layer bus, is platform::NotificationCenter::workspaceCenter(), except that
// the three blur messages belong on the default centre, where their only listener registers.
// Bus 2, the user-interface bus, is platform::NotificationCenter::defaultCenter().
//
// Messages carry no object (except settingsGroupToggled, whose object is the sender). In user
// info, window numbers are unsigned 32-bit, process ids signed 32-bit, panel ids signed 64-bit,
// flags bool, and rectangles CGRect values in model coordinates (top-left origin).
#pragma once

namespace qvnshared::notifications {

// Bus 1: desktop layer.
inline constexpr const char* dimModeOnNotification = "qvnDimModeOn";
inline constexpr const char* dimModeOffNotification = "qvnDimModeOff";
// On the default centre. User info: "winLevel" (optional).
inline constexpr const char* blurModeOnNotification = "qvnBlurModeOn";
// On the default centre.
inline constexpr const char* blurModeOffNotification = "qvnBlurModeOff";
// On the default centre. User info: "value" and "index", both optional.
inline constexpr const char* blurLevelNotification = "qvnBlurLevel";
inline constexpr const char* rebuildBackgroundNotification = "qvnRebuildBackground";
inline constexpr const char* redrawBackgroundNotification = "qvnRedrawBackground";
// User info: "name", the movie resource.
inline constexpr const char* playVideoNotification = "qvnPlayVideo";
inline constexpr const char* pauseVideoNotification = "qvnPauseVideo";
inline constexpr const char* cancelVideoNotification = "qvnCancelVideo";
// User info: "on".
inline constexpr const char* showBGFeedbackNotification = "qvnShowBGFeedback";
// User info: "on".
inline constexpr const char* showFGFeedbackNotification = "qvnShowFGFeedback";
// User info: "highlightPanelID".
inline constexpr const char* redrawBGFeedbackNotification = "qvnRedrawBGFeedback";
inline constexpr const char* redrawFGFeedbackNotification = "qvnRedrawFGFeedback";
inline constexpr const char* rebuildPanelsNotification = "qvnRebuildPanels";
// User info: "panels", the wanted number of arrangement panels (0 removes them all).
inline constexpr const char* panelArrangementNotification = "qvnPanelArrangement";
inline constexpr const char* addArrangementPanelNotification = "qvnAddArrangementPanel";
inline constexpr const char* delArrangementPanelNotification = "qvnDelArrangementPanel";
inline constexpr const char* panelCreatedNotification = "qvnPanelCreated";
inline constexpr const char* panelChangedNotification = "qvnPanelChanged";
// User info: "window" for one new window; none after a scan that changed the window set.
inline constexpr const char* windowCreatedNotification = "qvnWindowCreated";
// User info: "process".
inline constexpr const char* appCreatedNotification = "qvnAppCreated";
inline constexpr const char* restoreOriginalNotification = "qvnRestoreOriginal";
// User info (all required): "srcPanelID", "toRect", "isVisible", "isResizable", "doPosition",
// "doSize", "doRebuild".
inline constexpr const char* movePanelToRectNotification = "qvnMovePanelToRect";
// User info (all required): "srcPanelID", "destPanelID", "kickRect", "doPosition", "doSize",
// "doRebuild".
inline constexpr const char* movePanelToPanelNotification = "qvnMovePanelToPanel";
inline constexpr const char* panelResizeNotification = "qvnPanelResize";
inline constexpr const char* windowsHaveChangedNotification = "qvnWindowsHaveChanged";
// User info: "window"; "fromRect" (CGRect, top-left space), where the window stood before the
// run of moves this notification ends, when window tracking knew it.
inline constexpr const char* windowMovedNotification = "qvnWindowMoved";
// User info: "window".
inline constexpr const char* windowResizedNotification = "qvnWindowResized";
// User info: "window".
inline constexpr const char* windowUnminimizedNotification = "qvnWindowUnminimized";
// User info: "window".
inline constexpr const char* windowMinimizedNotification = "qvnWindowMinimized";
// User info (both required): "windowID", "panelID".
inline constexpr const char* addWindowToTrayNotification = "qvnAddWindowToTray";
// User info (both required): "windowID", "panelID".
inline constexpr const char* delWindowFromTrayNotification = "qvnDelWindowFromTray";

// Bus 2: user interface. Each text equals its constant's name.
// Object: the settings group view model that changed; no user info.
inline constexpr const char* settingsGroupToggled = "settingsGroupToggled";
inline constexpr const char* registerHotkeys = "registerHotkeys";
inline constexpr const char* hotkeyChanged = "hotkeyChanged";
inline constexpr const char* allPermissionsGranted = "allPermissionsGranted";
// User info: "tab", "previousTab".
inline constexpr const char* explorerTabChanged = "explorerTabChanged";
inline constexpr const char* explorerDidShow = "explorerDidShow";
// User info: "show".
inline constexpr const char* toggleDesktopVisibility = "toggleDesktopVisibility";
// User info: "messageId".
inline constexpr const char* openNotificationMessage = "openNotificationMessage";

// User-info keys.
namespace keys {
inline constexpr const char* winLevel = "winLevel";
inline constexpr const char* value = "value";
inline constexpr const char* index = "index";
inline constexpr const char* name = "name";
inline constexpr const char* on = "on";
inline constexpr const char* highlightPanelID = "highlightPanelID";
inline constexpr const char* panels = "panels";
inline constexpr const char* window = "window";
inline constexpr const char* process = "process";
inline constexpr const char* srcPanelID = "srcPanelID";
inline constexpr const char* destPanelID = "destPanelID";
inline constexpr const char* toRect = "toRect";
inline constexpr const char* fromRect = "fromRect";
inline constexpr const char* kickRect = "kickRect";
inline constexpr const char* isVisible = "isVisible";
inline constexpr const char* isResizable = "isResizable";
inline constexpr const char* doPosition = "doPosition";
inline constexpr const char* doSize = "doSize";
inline constexpr const char* doRebuild = "doRebuild";
inline constexpr const char* windowID = "windowID";
inline constexpr const char* panelID = "panelID";
inline constexpr const char* tab = "tab";
inline constexpr const char* previousTab = "previousTab";
inline constexpr const char* show = "show";
inline constexpr const char* messageId = "messageId";
} // namespace keys

} // namespace qvnshared::notifications
