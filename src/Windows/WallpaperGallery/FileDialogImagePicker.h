#pragma once

// The image picker of the gallery on this system: Qt's file dialog for images, several files,
// opened with open() (a sheet on the Explorer's window when it has one), never exec().

#include "ExplorerTabs/WallpaperImagePicker.h"

class FileDialogImagePicker : public WallpaperImagePicker {
public:
    void present(const QString& message, const QString& startDirectory, QWidget* sheetParent,
                 Completion completion) override;
};
