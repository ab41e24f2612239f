#include "ExplorerTabs/WallpaperApplier.h"

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "qvncore/Logger.h"
#include "qvncore/WorkspaceManager.h"

namespace WallpaperApplier {

bool applyToCurrentWorkspace(const QString& imagePath) {
    // The workspace list model exists from the first wallpaper change on.
    WorkspacesTabViewModel::shared();
    if (!qvncore::WorkspaceManager::setWallpaperPath(imagePath.toStdString())) {
        qvncore::Logger::error("Cannot set the wallpaper " + imagePath.toStdString() +
                               ": there is no current workspace");
        return false;
    }
    return true;
}

} // namespace WallpaperApplier
