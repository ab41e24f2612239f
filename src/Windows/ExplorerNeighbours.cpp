#include "Windows/ExplorerNeighbours.h"

#include "Managers/BrowserDetection.h"
#include "ViewModels/NotificationsViewModel.h"

namespace ExplorerNeighbours {

int unreadCount() {
    return NotificationsViewModel::shared().unreadCount();
}

QMetaObject::Connection observeUnreadCount(QObject* context, std::function<void()> changed) {
    return QObject::connect(&NotificationsViewModel::shared(),
                            &NotificationsViewModel::unreadCountChanged, context,
                            [changed = std::move(changed)] { changed(); });
}

bool browsersLackAdapters() {
    return !BrowserDetection::shared().getInstalledBrowsersWithoutExtension().empty();
}

std::vector<BrowserType> disconnectedBrowsersInCurrentWorkspaceSession() {
    return BrowserDetection::shared().disconnectedBrowsersInCurrentWorkspaceSession();
}

} // namespace ExplorerNeighbours
