#include "Windows/ExplorerDetailScreens.h"

#include "ExplorerTabs/BrowserExtensionsTabViewModel.h"
#include "Managers/PermissionManager.h"
#include "Windows/BrowserAdaptersTabView.h"
#include "Windows/Notifications/NotificationsTabView.h"
#include "Windows/Permissions/PermissionsTabView.h"
#include "Windows/Settings/SettingsTabView.h"
#include "Windows/WallpaperGallery/GalleryTabView.h"
#include "Windows/Workspaces/WorkspacesTabView.h"
#include "qvncore/Screenshot.h"

#include <QWidget>

#include <string>

namespace ExplorerDetailScreens {

namespace {

QWidget* emptyScreen(const SidebarItem& item, QWidget* parent) {
    auto* screen = new QWidget(parent);
    screen->setObjectName(QString::fromStdString("empty:" + item.id()));
    return screen;
}

} // namespace

QWidget* currentDetailView(const SidebarItem& item, QWidget* parent) {
    using Kind = SidebarItem::Kind;
    switch (item.kind) {
    case Kind::configCategory:
        if (item.category) {
            return new SettingsTabView(*item.category, parent);
        }
        return emptyScreen(item, parent);
    case Kind::workspaces: {
        // It starts from a fresh capture of the whole desktop each time it is built.
        qvncore::Screenshot desktop;
        desktop.grab();
        return new WorkspacesTabView(std::move(desktop), parent);
    }
    case Kind::notifications:
        return new NotificationsTabView(parent);
    case Kind::wallpaperGallery:
        // A new gallery model of its own comes with each screen.
        return new GalleryTabView(parent);
    case Kind::permissions:
        return new PermissionsTabView(PermissionManager::shared(), parent);
    case Kind::browserAdapters:
        return new BrowserAdaptersTabView(BrowserExtensionsTabViewModel::shared(), parent);
    case Kind::contactSupport:
    case Kind::quickStart:
        return emptyScreen(item, parent);
    }
    return emptyScreen(item, parent);
}

void createSharedModels() {
    PermissionManager::shared();
    BrowserExtensionsTabViewModel::shared();
}

void preloadScreens() {
    GalleryTabView::preloadResources();
}

} // namespace ExplorerDetailScreens
