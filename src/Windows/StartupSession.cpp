/*
 * Reads the start-up choice's material from the workspace store and the shared list model, and
 * starts whichever way to begin was chosen. Callers reach the session through current(), whose
 * holder is a shared instance that setCurrent refills. Screenshots leave here as byte arrays made
 * by bytesOf, where no value means no workspace and empty bytes mean a workspace without a
 * picture.
 */
#include "Windows/StartupSession.h"

#include "ExplorerTabs/StoreAttempts.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "platform/SharedInstances.h"
#include "qvncore/Screenshot.h"
#include "qvncore/WorkspaceManager.h"

namespace {

struct CurrentSession {
    std::shared_ptr<StartupSession> session = std::make_shared<WorkspaceStartupSession>();
};

QByteArray bytesOf(const qvncore::Screenshot& screenshot) {
    // The bytes are copied into the array, so the result outlives the screenshot it came from.
    const auto [data, size] = screenshot.bufferInfo();
    if (size < 1) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(data), size);
}

// Takes the id by value and lives outside the class: the running task keeps its own id and nothing
// of the session object, which setCurrent may replace meanwhile.
QCoro::Task<void> openSaved(std::string id) {
    // Awaited from its own statement: GCC 12 destroys a temporary in a co_await twice.
    auto opening = WorkspacesTabViewModel::shared().open(std::move(id));
    co_await opening;
}

QCoro::Task<void> startNewSession() {
    auto starting = storeattempts::untilStoreIsFree(
        [](bool* busy) { return qvncore::WorkspaceManager::newSession(busy); },
        "start a new session");
    co_await starting;
}

} // namespace

StartupSession& StartupSession::current() {
    return *platform::SharedInstances::get<CurrentSession>().session;
}

void StartupSession::setCurrent(std::shared_ptr<StartupSession> session) {
    // Null puts the store's session back. References from current() may dangle once the old
    // session is let go here.
    platform::SharedInstances::get<CurrentSession>().session =
        session ? std::move(session) : std::make_shared<WorkspaceStartupSession>();
}

std::optional<QByteArray> WorkspaceStartupSession::autoSavedWorkspace() {
    const auto workspace = qvncore::WorkspaceManager::autoSavedWorkspace();
    if (!workspace) {
        return std::nullopt;
    }
    const auto screenshot = workspace->getScreenshot();
    return screenshot ? bytesOf(*screenshot) : QByteArray();
}

std::string WorkspaceStartupSession::lastOpenedWorkspaceId() {
    return qvncore::WorkspaceManager::lastOpenedWorkspaceId();
}

std::optional<QByteArray> WorkspaceStartupSession::savedWorkspace(const std::string& id) {
    // The list model's saved list, compared byte for byte: an id it does not hold is no
    // workspace to reopen, even when the store still had it.
    for (const WorkspaceData& workspace : WorkspacesTabViewModel::shared().workspaces()) {
        if (workspace.id == id) {
            return bytesOf(workspace.screenshot);
        }
    }
    return std::nullopt;
}

QByteArray WorkspaceStartupSession::grabDesktop() {
    qvncore::Screenshot screenshot;
    screenshot.grab();
    return bytesOf(screenshot);
}

void WorkspaceStartupSession::pickUpWhereYouLeftOff() {
    qvncore::WorkspaceManager::pickUpWhereYouLeftOff();
    // Comes after the pick-up so that the list model reads the state it left.
    WorkspacesTabViewModel::shared().syncWorkspaceData(true, true);
}

QCoro::Task<void> WorkspaceStartupSession::open(std::string id) {
    return openSaved(std::move(id));
}

QCoro::Task<void> WorkspaceStartupSession::newSession() {
    return startNewSession();
}
