#include "Windows/ExplorerNeighbours.h"

#include "ViewModels/NotificationsViewModel.h"
#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"

#include <string>

namespace ExplorerNeighbours {

namespace {

// What was already said to be missing, per process (a shared instance, so each test starts anew).
struct LoggedNeighbours {
    bool browserDetection = false;
    bool browserSessions = false;
};

LoggedNeighbours& logged() {
    return platform::SharedInstances::get<LoggedNeighbours>();
}

void notBuiltOnce(bool& said, const std::string& what) {
    if (!said) {
        said = true;
        qvncore::Logger::info("[Explorer] " + what);
    }
}

} // namespace

int unreadCount() {
    return NotificationsViewModel::shared().unreadCount();
}

QMetaObject::Connection observeUnreadCount(QObject* context, std::function<void()> changed) {
    return QObject::connect(&NotificationsViewModel::shared(),
                            &NotificationsViewModel::unreadCountChanged, context,
                            [changed = std::move(changed)] { changed(); });
}

bool browsersLackAdapters() {
    notBuiltOnce(logged().browserDetection,
                 "Browser detection is not built yet; no browser is shown lacking its "
                 "adapter");
    return false;
}

std::vector<BrowserType> disconnectedBrowsersInCurrentWorkspaceSession() {
    notBuiltOnce(logged().browserSessions,
                 "Browser detection is not built yet; no browser of the workspace's session is "
                 "shown disconnected");
    return {};
}

} // namespace ExplorerNeighbours
