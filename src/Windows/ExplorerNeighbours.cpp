#include "Windows/ExplorerNeighbours.h"

#include "platform/SharedInstances.h"
#include "qvncore/Logger.h"

#include <string>

namespace ExplorerNeighbours {

namespace {

// What was already said to be missing, per process (a shared instance, so each test starts anew).
struct LoggedNeighbours {
    bool messageCentre = false;
    bool browserDetection = false;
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
    notBuiltOnce(logged().messageCentre,
                 "The message centre is not built yet; no unread count is shown");
    return 0;
}

QMetaObject::Connection observeUnreadCount(QObject* context, std::function<void()> changed) {
    // Nothing changes before the message centre exists.
    (void)context;
    (void)changed;
    return {};
}

bool browsersLackAdapters() {
    notBuiltOnce(logged().browserDetection,
                 "Browser detection is not built yet; no browser is shown lacking its "
                 "adapter");
    return false;
}

} // namespace ExplorerNeighbours
