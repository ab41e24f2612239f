# In a unity build (CMAKE_UNITY_BUILD) a library's sources are compiled in batches, one merged
# file each. The sources below cannot share a batch with their neighbours and are compiled on
# their own: file-local helpers or types whose names other sources of the same library use too
# (the batch would define them twice), a source that includes its own .moc, and glib's `signals`
# field, which Qt's `signals` keyword breaks once a Qt header comes first in the batch, and Xlib's
# macros (`None`, `Bool`, `Status`), which break the Qt and XCB code of the neighbours.
# A new source that clashes goes here, or gets a more distinctive name for its file-local helper.
set(_quorvane_unity_skip
    ${CMAKE_SOURCE_DIR}/src/NativeDesktopLayer/CALayer/BackgroundWindowFrame.cpp
    ${CMAKE_SOURCE_DIR}/src/NativeDesktopLayer/DesktopControl/PanelResizeMonitorEdgeDrag.cpp
    ${CMAKE_SOURCE_DIR}/src/QvnShared/PanInfo.cpp
    ${CMAKE_SOURCE_DIR}/src/QvnShared/WinInfo.cpp
    ${CMAKE_SOURCE_DIR}/src/Windows/InfoCardView.cpp
    ${CMAKE_SOURCE_DIR}/src/Windows/Notifications/NotificationRow.cpp
    ${CMAKE_SOURCE_DIR}/src/Windows/Notifications/NotificationsTabView.cpp
    ${CMAKE_SOURCE_DIR}/src/Windows/PermissionsDialog.cpp
    ${CMAKE_SOURCE_DIR}/src/Windows/Settings/SettingsTabView.cpp
    ${CMAKE_SOURCE_DIR}/src/Windows/SystemErrorDialogWindow.cpp
    ${CMAKE_SOURCE_DIR}/src/Windows/WallpaperGallery/RestoreWallpaperButton.cpp
    ${CMAKE_SOURCE_DIR}/src/Windows/WallpaperGallery/SuccessBanner.cpp
    ${CMAKE_SOURCE_DIR}/src/Windows/Workspaces/EditWorkspaceSheet.cpp
    ${CMAKE_SOURCE_DIR}/src/Windows/Workspaces/SavedWorkspacesSection.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/x11/BlurBehind.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/x11/X11Input.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/x11/X11WindowCompositing.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/x11/XlibConnectionLoss.cpp
    ${CMAKE_SOURCE_DIR}/src/qvncore/BrowserDetector.cpp
    ${CMAKE_SOURCE_DIR}/src/qvncore/Logger.cpp
    ${CMAKE_SOURCE_DIR}/tests/Managers/AppearancePortalBusTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/NativeDesktopLayer/DimmingFocusTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/NativeDesktopLayer/PanelEdgeResizeTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/NativeDesktopLayer/PanelHoverTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/NativeDesktopLayer/WindowResizeProxyTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/NativeDesktopLayer/WindowSuckManagerTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/QvnShared/WinInfoTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/QvnShared/WindowOperationsTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/Updates/UpdaterWindowLevelManagerTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/Utilities/LogCollectorTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/ViewModels/SystemNotificationsTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/Windows/ExplorerWindowTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/platform/LogFormatTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/platform/NumericConversionTest.cpp
)
set_source_files_properties(${_quorvane_unity_skip} DIRECTORY ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
