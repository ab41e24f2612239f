#pragma once

// What the Explorer shows of models that other parts of the program own: the message centre's
// unread count (the title on the notifications tab and the dot on its row) and whether some
// installed browser still lacks its adapter (the dot on the Browser Adapters row), and which
// browsers of the workspace's session are disconnected (the Workspaces screen's warning). This
// is the one place they are connected. The browsers come from browser detection (whose list of
// installed browsers is at most five seconds old).

#include "Managers/BrowserType.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <vector>

namespace ExplorerNeighbours {

int unreadCount();
// Runs `changed` whenever the unread count changes, while `context` lives.
QMetaObject::Connection observeUnreadCount(QObject* context, std::function<void()> changed);

// Some installed browser has no adapter and its adapter is not disabled.
bool browsersLackAdapters();

// The browsers that took part in the current workspace's browser session and whose adapters are
// not connected now, in the order the session's keys are stored, each once.
std::vector<BrowserType> disconnectedBrowsersInCurrentWorkspaceSession();

} // namespace ExplorerNeighbours
