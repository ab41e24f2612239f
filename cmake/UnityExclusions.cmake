# In a unity build (CMAKE_UNITY_BUILD) a library's sources are compiled in batches, one merged
# file each. The sources below cannot share a batch with their neighbours and are compiled on
# their own: file-local helpers or types whose names other sources of the same library use too
# (the batch would define them twice), a source that includes its own .moc, and glib's `signals`
# field, which Qt's `signals` keyword breaks once a Qt header comes first in the batch, and Xlib's
# macros (`None`, `Bool`, `Status`), which break the Qt and XCB code of the neighbours.
# A new source that clashes goes here, or gets a more distinctive name for its file-local helper.
set(_quorvane_unity_skip
    ${PROJECT_SOURCE_DIR}/src/NativeDesktopLayer/CALayer/BackgroundWindowFrame.cpp
    ${PROJECT_SOURCE_DIR}/src/NativeDesktopLayer/DesktopControl/PanelResizeMonitorEdgeDrag.cpp
    ${PROJECT_SOURCE_DIR}/src/QvnShared/PanInfo.cpp
    ${PROJECT_SOURCE_DIR}/src/QvnShared/WinInfo.cpp
    ${PROJECT_SOURCE_DIR}/src/Windows/InfoCardView.cpp
    ${PROJECT_SOURCE_DIR}/src/Windows/Notifications/NotificationRow.cpp
    ${PROJECT_SOURCE_DIR}/src/Windows/Notifications/NotificationsTabView.cpp
    ${PROJECT_SOURCE_DIR}/src/Windows/PermissionsDialog.cpp
    ${PROJECT_SOURCE_DIR}/src/Windows/Settings/SettingsTabView.cpp
    ${PROJECT_SOURCE_DIR}/src/Windows/SystemErrorDialogWindow.cpp
    ${PROJECT_SOURCE_DIR}/src/Windows/WallpaperGallery/RestoreWallpaperButton.cpp
    ${PROJECT_SOURCE_DIR}/src/Windows/WallpaperGallery/SuccessBanner.cpp
    ${PROJECT_SOURCE_DIR}/src/Windows/Workspaces/EditWorkspaceSheet.cpp
    ${PROJECT_SOURCE_DIR}/src/Windows/Workspaces/SavedWorkspacesSection.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/x11/BlurBehind.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/x11/X11Input.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/x11/X11WindowCompositing.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/x11/XlibConnectionLoss.cpp
    ${PROJECT_SOURCE_DIR}/src/qvncore/BrowserDetector.cpp
    ${PROJECT_SOURCE_DIR}/src/qvncore/Logger.cpp
    ${PROJECT_SOURCE_DIR}/src/qvncore/WorkspaceManager.cpp
    ${PROJECT_SOURCE_DIR}/tests/Managers/AppearancePortalBusTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/NativeDesktopLayer/DimmingFocusTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/NativeDesktopLayer/PanelEdgeResizeTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/NativeDesktopLayer/PanelHoverTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/NativeDesktopLayer/WindowResizeProxyTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/NativeDesktopLayer/WindowSuckManagerTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/QvnShared/WinInfoTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/QvnShared/WindowOperationsTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/Updates/UpdaterWindowLevelManagerTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/app/SessionManagerAuthority.cpp
    ${PROJECT_SOURCE_DIR}/tests/Utilities/LogCollectorTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/ViewModels/SystemNotificationsTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/Windows/ExplorerWindowTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/platform/LogFormatTest.cpp
    ${PROJECT_SOURCE_DIR}/tests/platform/NumericConversionTest.cpp
)
# The folders whose targets compile these sources; tests/ only where its programs are built.
set(_quorvane_unity_dirs ${PROJECT_SOURCE_DIR}/src)
if(QUORVANE_BUILD_TESTS)
    list(APPEND _quorvane_unity_dirs ${PROJECT_SOURCE_DIR}/tests)
endif()
set_source_files_properties(${_quorvane_unity_skip} DIRECTORY ${_quorvane_unity_dirs}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
