#pragma once

// What the start-up choice and the automatic restore ask of the workspaces: the auto-saved
// session and the last opened workspace with their screenshots, a picture of the desktop, and
// the three ways to begin (continue the auto-saved session, open a saved workspace, start a new
// session). The program's own answers come from the core's workspace store and the workspace
// list model (WorkspaceStartupSession); tests put a recording one in its place.

#include <qcoro/qcorotask.h>

#include <QByteArray>

#include <memory>
#include <optional>
#include <string>

class StartupSession {
public:
    virtual ~StartupSession() = default;

    // The one in use; by default the workspace store's. Shared-instance resets go back to it.
    static StartupSession& current();
    static void setCurrent(std::shared_ptr<StartupSession> session);

    // The auto-saved session, as the encoded bytes of its screenshot (empty bytes when it has
    // none); none when there is no auto-saved session.
    virtual std::optional<QByteArray> autoSavedWorkspace() = 0;
    // Empty when none.
    virtual std::string lastOpenedWorkspaceId() = 0;
    // The saved workspace with that id, as its screenshot bytes; none when it is not in the
    // saved list.
    virtual std::optional<QByteArray> savedWorkspace(const std::string& id) = 0;
    // The whole desktop, encoded; empty when it cannot be captured. Called off the main thread.
    virtual QByteArray grabDesktop() = 0;

    // The core's pick-up of the auto-saved session, then a full sync of the list model with
    // its panels reloaded.
    virtual void pickUpWhereYouLeftOff() = 0;
    virtual QCoro::Task<void> open(std::string id) = 0;
    virtual QCoro::Task<void> newSession() = 0;
};

// The core's workspace store and the shared workspace list model.
class WorkspaceStartupSession : public StartupSession {
public:
    std::optional<QByteArray> autoSavedWorkspace() override;
    std::string lastOpenedWorkspaceId() override;
    std::optional<QByteArray> savedWorkspace(const std::string& id) override;
    QByteArray grabDesktop() override;
    void pickUpWhereYouLeftOff() override;
    QCoro::Task<void> open(std::string id) override;
    QCoro::Task<void> newSession() override;
};
