#pragma once

// Numbers of the user-interface sounds the program asks the core library to play.

namespace qvncore {

enum class SystemSound : int {
    tagAdded = 1,
    dialogNotice = 4,
    errorAlert = 6,
    toggleOn = 7,
    toggleOff = 8,
    workspaceDeleted = 11,
    click = 17,
    fullscreenWindow = 24,
    dimStep = 28,
    workspaceCreated = 27,
    workspaceOpened = 29,
    windowFitted = 32,
    panelChanged = 33,
    windowPoppedOut = 36,
    tagRemoved = 41,
    workspaceAction = 42,
    workspaceSaved = 44,
    workspaceCopied = 45,
    explorerToggled = 47,
    feedbackShown = 48,
    groupOff = 50,
    groupOn = 51,
    sortDescending = 52,
    sortAscending = 53,
    startupDialogShown = 55,
    arrangementChanged = 57,
    wallpaperApplied = 58,
    thumbnailCreated = 61,
    insufficientSpace = 67,
};

inline int toInt(SystemSound sound) {
    return static_cast<int>(sound);
}

} // namespace qvncore
