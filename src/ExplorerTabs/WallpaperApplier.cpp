#include "ExplorerTabs/WallpaperApplier.h"

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "qvncore/DesktopWallpaper.h"
#include "qvncore/Logger.h"
#include "qvncore/WorkspaceManager.h"

namespace WallpaperApplier {

Outcome applyToCurrentWorkspace(const QString& imagePath) {
    // The workspace list model exists from the first wallpaper change on.
    WorkspacesTabViewModel::shared();
    if (!qvncore::WorkspaceManager::setWallpaperPath(imagePath.toStdString())) {
        qvncore::Logger::error("Cannot set the wallpaper " + imagePath.toStdString() +
                               ": there is no current workspace");
        return Outcome::notTaken;
    }
    return desktopShowsWallpapers() ? Outcome::shown : Outcome::storedOnly;
}

bool desktopShowsWallpapers() {
    return qvncore::DesktopWallpaper::canSetHere();
}

} // namespace WallpaperApplier
