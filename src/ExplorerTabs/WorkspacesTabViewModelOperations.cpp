// The operations of the workspace list model that change workspaces: save, save under a new
// name, create, open, step to the next or previous one, delete, edit, tags.
//
// Each asynchronous operation waits for its turn first, so operations run one at a time in the
// order they were asked for; the core's file and session work runs off the main thread, waiting
// for a store that another program holds through StoreAttempts, and the model, the desktop
// layer and the menu are brought up to date on the main thread after it.

#include "ExplorerTabs/FirstSaveConfirmation.h"
#include "ExplorerTabs/StoreAttempts.h"
#include "ExplorerTabs/ValidationAlertPresenter.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Managers/ExplorerPresenter.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/DetachedWindowManager.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/DetachedTask.h"
#include "platform/DispatchAwaitables.h"
#include "platform/NotificationCenter.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Logger.h"
#include "qvncore/Settings.h"
#include "qvncore/SystemSound.h"
#include "qvncore/WorkspaceManager.h"

#include <optional>

namespace {

using qvncore::WorkspaceManager;

bool needsScreenshot(const qvncore::Workspace& workspace) {
    const auto screenshot = workspace.getScreenshot();
    return !screenshot || screenshot->bufferInfo().second < 1;
}

std::vector<std::string> toCoreTexts(const QStringList& texts) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(texts.size()));
    for (const auto& text : texts) {
        out.push_back(toCoreText(text));
    }
    return out;
}

// Tags compare in their canonical form: "café" typed decomposed is the tag "café".
QString canonicalTag(const QString& tag) {
    return tag.normalized(QString::NormalizationForm_C);
}

bool containsTag(const QStringList& tags, const QString& tag) {
    const QString key = canonicalTag(tag);
    return std::any_of(tags.begin(), tags.end(),
                       [&](const QString& t) { return canonicalTag(t) == key; });
}

// Stores a screenshot of the workspace being left when it has none (a saved one only). Waits
// for no lock: a store another program holds leaves it for a later showing.
void storeScreenshotOfCurrentIfMissing(bool currentIsSaved) {
    if (currentIsSaved && WorkspaceManager::hasCurrentWorkspace() &&
        needsScreenshot(WorkspaceManager::currentWorkspace())) {
        bool busy = false;
        WorkspaceManager::saveCurrentScreenshot(&busy);
    }
}

} // namespace

// Ends the operation's turn when the operation's coroutine leaves its scope.
class OperationTurn {
public:
    explicit OperationTurn(WorkspacesTabViewModel* model)
        : model_(model) {}
    ~OperationTurn() { model_->endTurn(); }
    OperationTurn(const OperationTurn&) = delete;
    OperationTurn& operator=(const OperationTurn&) = delete;

private:
    WorkspacesTabViewModel* model_;
};

// Marks the span in which an operation replaces the current workspace off the main thread, from
// before the core's work until that work is done: edits made meanwhile belong to the workspace
// being left. It ends before the model loads the result, whose own changes (the arrangement
// that the load puts in place) belong to the workspace that is now current.
class WorkspaceSwitch {
public:
    explicit WorkspaceSwitch(WorkspacesTabViewModel* model)
        : model_(model) {
        model_->switchingFrom_ = model_->currentWorkspaceId();
    }
    ~WorkspaceSwitch() { model_->switchingFrom_.reset(); }
    WorkspaceSwitch(const WorkspaceSwitch&) = delete;
    WorkspaceSwitch& operator=(const WorkspaceSwitch&) = delete;

private:
    WorkspacesTabViewModel* model_;
};

bool WorkspacesTabViewModel::TurnAwaiter::await_ready() const noexcept {
    if (model->operationInProgress_) {
        return false;
    }
    model->operationInProgress_ = true;
    return true;
}

void WorkspacesTabViewModel::TurnAwaiter::await_suspend(std::coroutine_handle<> handle) {
    model->waitingOperations_.push_back(handle);
}

void WorkspacesTabViewModel::endTurn() {
    if (waitingOperations_.empty()) {
        operationInProgress_ = false;
        return;
    }
    // The turn passes straight to the next waiting operation, as a fresh main-queue block.
    const std::coroutine_handle<> next = waitingOperations_.front();
    waitingOperations_.pop_front();
    platform::dispatch::MainQueue::async([next] { next.resume(); });
}

void WorkspacesTabViewModel::reportFailure(const std::string& message) {
    qvncore::Logger::error(message);
    emit operationFailed(fromCoreText(message));
}

void WorkspacesTabViewModel::showValidationAlert(const qvncore::Validation& validation) {
    // A save the store refused is no fault of the values: the title says what failed.
    const QString title = validation.count(qvncore::WorkspaceSetting::storage) != 0
                              ? QStringLiteral("Workspace Not Saved")
                              : QStringLiteral("Validation Error");
    // Shown and left: the operation does not wait for the user.
    if (ValidationAlertPresenter::present(validation, title)) {
        return;
    }
    for (const auto& [setting, message] : validation) {
        qvncore::Logger::warn(title.toStdString() + " (no alert to show it): " + message);
    }
}

QCoro::Task<bool> WorkspacesTabViewModel::ensureFirstSaveConfirmation() {
    if (qvncore::Settings::settings().read<bool>(firstSaveCompletedKey_, false)) {
        co_return true;
    }
    FirstSaveConfirmation* confirmation = FirstSaveConfirmation::installed();
    if (confirmation == nullptr) {
        qvncore::Logger::warn(
            "WorkspacesTabViewModel: no first-save confirmation to ask; nothing is saved");
        co_return false;
    }
    auto prompting = confirmation->prompt();
    const bool confirmed = co_await prompting;
    if (confirmed) {
        qvncore::Settings::settings().write<bool>(firstSaveCompletedKey_, true);
    }
    co_return confirmed;
}

void WorkspacesTabViewModel::hideExplorer() {
    ExplorerPresenter::shared().hide();
}

void WorkspacesTabViewModel::closeThumbnailCards() {
    DetachedWindowManager::shared().removeAllDetachedWindows();
}

QString
WorkspacesTabViewModel::generateUniqueWorkspaceName(const std::vector<WorkspaceData>& workspaces,
                                                    const QString& baseName) {
    // Canonically equivalent spellings are the same name; case is not ignored.
    QSet<QString> names;
    for (const auto& workspace : workspaces) {
        names.insert(workspace.name.normalized(QString::NormalizationForm_C));
    }
    auto taken = [&](const QString& name) {
        return names.contains(name.normalized(QString::NormalizationForm_C));
    };
    if (!taken(baseName)) {
        return baseName;
    }
    for (int n = 1;; ++n) {
        const QString candidate = baseName + QLatin1Char(' ') + QString::number(n);
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

void WorkspacesTabViewModel::updateTagsToWorkspace() {
    const std::vector<std::string> tags = toCoreTexts(tags_);
    editShownWorkspace([&](qvncore::Workspace& workspace) {
        workspace.tags = tags;
        workspace.modified = true;
    });
}

QCoro::Task<bool> WorkspacesTabViewModel::saveCurrentWorkspace() {
    co_await waitForTurn();
    OperationTurn turn(this);

    QString name = nameTextField_.trimmed();
    if (name.isEmpty()) {
        name = generateUniqueWorkspaceName(workspaces_, QStringLiteral("New Workspace"));
    }
    const std::string coreName = toCoreText(name);
    const std::vector<std::string> tags = toCoreTexts(tags_);
    WorkspaceManager::updateCurrentWorkspace([&](qvncore::Workspace& workspace) {
        workspace.name = coreName;
        workspace.tags = tags;
        workspace.modified = true;
    });
    if (!storeLiveDimLevel()) {
        co_return false;
    }
    capturePanelArrangement();

    auto saving = storeattempts::untilStoreIsFree(
        [](bool* busy) { return WorkspaceManager::save(busy); }, "save the workspace " + coreName);
    const qvncore::Validation result = co_await saving;
    if (!result.empty()) {
        qvncore::Logger::error("Failed to save workspace: " + coreName);
        showValidationAlert(result);
        co_return false;
    }
    // The caller sounds the save: each road into it has its own sound, or none.

    setNameTextField(name);
    putWorkspaceRecord(WorkspaceData(currentWorkspace()), true);
    updateTagLeaderboard();
    syncWorkspaceData(false, false);
    co_return true;
}

bool WorkspacesTabViewModel::storeLiveDimLevel() {
    if (!devAridodEnabled()) {
        return true;
    }
    const int step = BackgroundLayerController::shared().dimStepper.currentStep();
    qvncore::Validation validation;
    WorkspaceManager::updateCurrentWorkspace([&](qvncore::Workspace& workspace) {
        validation = workspace.setSetting<int>(qvncore::WorkspaceSetting::dimLevel, step);
    });
    if (!validation.empty()) {
        showValidationAlert(validation);
        return false;
    }
    return true;
}

bool WorkspacesTabViewModel::putWorkspaceRecord(const WorkspaceData& record,
                                                bool appendWhenMissing) {
    std::vector<WorkspaceData> list = workspaces_;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const WorkspaceData& w) { return w.id == record.id; });
    if (it != list.end()) {
        *it = record;
    } else if (appendWhenMissing) {
        list.push_back(record);
    } else {
        return false;
    }
    setWorkspaces(std::move(list));
    return true;
}

QCoro::Task<bool> WorkspacesTabViewModel::saveAs(std::optional<QString> name,
                                                 std::optional<QStringList> /*tags*/) {
    co_await waitForTurn();
    OperationTurn turn(this);

    updateTagsToWorkspace();
    // The copy keeps the level the desktop is dimmed at, as a save does; without it the copy
    // reopened at whatever level the workspace was last saved with, or none.
    if (!storeLiveDimLevel()) {
        co_return false;
    }
    capturePanelArrangement();
    const QString trimmed = name ? name->trimmed() : QString();
    const std::string newName =
        !trimmed.isEmpty() ? toCoreText(trimmed) : "Copy of " + currentWorkspace().name;

    auto saving = storeattempts::untilStoreIsFree(
        [newName](bool* busy) { return WorkspaceManager::saveAs(newName, true, busy); },
        "save the workspace as a copy");
    const bool ok = co_await saving;
    if (!ok) {
        reportFailure("Failed to save workspace as a copy: " + newName);
        co_return false;
    }
    putWorkspaceRecord(WorkspaceData(currentWorkspace()), true);
    updateTagLeaderboard();
    syncWorkspaceData(false, false);
    co_return true;
}

QCoro::Task<bool> WorkspacesTabViewModel::createNew(std::optional<QString> name) {
    co_await waitForTurn();
    OperationTurn turn(this);

    const QString trimmed = name ? name->trimmed() : QString();
    const std::string newName =
        toCoreText(!trimmed.isEmpty()
                       ? trimmed
                       : generateUniqueWorkspaceName(workspaces_, QStringLiteral("New Workspace")));

    std::optional<WorkspaceSwitch> switching(std::in_place, this);
    auto clearing = storeattempts::untilStoreIsFree(
        [](bool* busy) { return WorkspaceManager::clearSession(busy); }, "start a new workspace");
    if (!co_await clearing) {
        reportFailure("Failed to start a new workspace: " + newName);
        co_return false;
    }
    auto saving = storeattempts::untilStoreIsFree(
        [newName](bool* busy) { return WorkspaceManager::saveAs(newName, false, busy); },
        "save the new workspace");
    const bool saved = co_await saving;
    switching.reset();
    if (!saved) {
        // The fresh workspace exists but is not saved: the desktop still follows it.
        reportFailure("Failed to save the new workspace: " + newName);
    }
    hideExplorer();
    if (devAridodEnabled()) {
        platform::NotificationCenter::workspaceCenter().post(
            qvnshared::notifications::panelArrangementNotification, {},
            QVariantMap{{qvnshared::notifications::keys::panels, 2}});
    }
    syncWorkspaceData(true, true);
    co_return saved;
}

QCoro::Task<bool> WorkspacesTabViewModel::open(std::string id) {
    co_await waitForTurn();
    OperationTurn turn(this);

    const bool saved = isCurrentWorkspaceSaved();
    std::optional<WorkspaceSwitch> switching(std::in_place, this);
    auto opening = storeattempts::untilStoreIsFree(
        [saved, id](bool* busy) {
            storeScreenshotOfCurrentIfMissing(saved);
            return WorkspaceManager::openSavedWorkspace(id, busy);
        },
        "open the workspace " + id);
    const bool ok = co_await opening;
    switching.reset();
    if (!ok) {
        reportFailure("Failed to open workspace: " + id);
        // A screenshot of the workspace that stays may have been stored.
        if (saved) {
            syncWorkspaceData(false, true);
        }
        co_return false;
    }
    hideExplorer();
    if (const auto workspace = WorkspaceManager::getWorkspace(id);
        workspace && putWorkspaceRecord(WorkspaceData(*workspace), false)) {
        setWorkspaceListRefreshTrigger(QUuid::createUuid());
    }
    const bool panels = devAridodEnabled();
    if (panels) {
        closeThumbnailCards();
    }
    syncWorkspaceData(panels, false);
    co_return true;
}

namespace {

bool stepInCore(bool forward, bool* busy) {
    return forward ? WorkspaceManager::nextWorkspace(busy)
                   : WorkspaceManager::previousWorkspace(busy);
}

} // namespace

bool WorkspacesTabViewModel::step(bool forward, bool* busy) {
    storeScreenshotOfCurrentIfMissing(isCurrentWorkspaceSaved());
    if (!stepInCore(forward, busy)) {
        return false;
    }
    finishStep();
    return true;
}

void WorkspacesTabViewModel::finishStep() {
    qvncore::AudioPlayer::playWorkspaceSound(qvncore::toInt(qvncore::SystemSound::workspaceOpened));
    syncAfterWorkspaceSwitch();
}

QCoro::Task<void> WorkspacesTabViewModel::stepWhenFree(bool forward) {
    co_await waitForTurn();
    OperationTurn turn(this);
    std::optional<WorkspaceSwitch> switching(std::in_place, this);
    storeScreenshotOfCurrentIfMissing(isCurrentWorkspaceSaved());
    auto stepping = storeattempts::untilStoreIsFree(
        [forward](bool* busy) { return stepInCore(forward, busy); },
        forward ? "open the next workspace" : "open the previous workspace");
    const bool stepped = co_await stepping;
    switching.reset();
    if (stepped) {
        finishStep();
    }
}

void WorkspacesTabViewModel::stepNowOrLater(bool forward) {
    // Right away when nothing else runs and the store is free; otherwise once the operation
    // under way has finished (never in the middle of it), or once another program has let go
    // of the store, off the main thread's time.
    bool busy = false;
    if (!operationInProgress_ && (step(forward, &busy) || !busy)) {
        return;
    }
    platform::startDetached(stepWhenFree(forward),
                            forward ? "next workspace" : "previous workspace");
}

void WorkspacesTabViewModel::nextWorkspace() {
    stepNowOrLater(true);
}

void WorkspacesTabViewModel::previousWorkspace() {
    stepNowOrLater(false);
}

void WorkspacesTabViewModel::syncAfterWorkspaceSwitch() {
    hideExplorer();
    const bool panels = devAridodEnabled();
    if (panels) {
        closeThumbnailCards();
    }
    syncWorkspaceData(panels, true);
}

void WorkspacesTabViewModel::showFreshSession() {
    // The desktop of a fresh session is the desktop of a first start: two panels that take the
    // windows in, the rest dimmed at the fresh workspace's level. The arrangement is rebuilt
    // after the refresh below has loaded the fresh workspace's own (empty) one.
    if (devAridodEnabled()) {
        platform::NotificationCenter::workspaceCenter().post(
            qvnshared::notifications::panelArrangementNotification, {},
            QVariantMap{{qvnshared::notifications::keys::panels, 2}});
    }
    syncWorkspaceData(true, true);
}

QCoro::Task<bool> WorkspacesTabViewModel::deleteWorkspace(std::string id) {
    co_await waitForTurn();
    OperationTurn turn(this);

    const bool current = id == currentWorkspaceId();
    bool startedNewSession = false;
    std::optional<WorkspaceSwitch> switching;
    if (current) {
        switching.emplace(this);
        auto leaving = storeattempts::untilStoreIsFree(
            [](bool* busy) { return WorkspaceManager::newSession(busy); }, "start a new session");
        startedNewSession = co_await leaving;
    }
    auto deleting = storeattempts::untilStoreIsFree(
        [id](bool* busy) { return WorkspaceManager::deleteWorkspace(id, busy); },
        "delete the workspace " + id);
    const bool ok = co_await deleting;
    switching.reset();
    if (!ok) {
        reportFailure("Failed to delete workspace: " + id);
        // The core already left the workspace: the model follows the fresh one.
        if (startedNewSession) {
            showFreshSession();
        }
        co_return false;
    }
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::workspaceDeleted));
    std::vector<WorkspaceData> list = workspaces_;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const WorkspaceData& w) { return w.id == id; }),
               list.end());
    setWorkspaces(std::move(list));
    if (!current) {
        updateTagLeaderboard();
        rebuildMenu();
    } else {
        showFreshSession();
    }
    qvncore::Logger::info("Successfully deleted workspace: " + id);
    co_return true;
}

void WorkspacesTabViewModel::startEditingWorkspace(const WorkspaceData& workspace) {
    setEditErrorMessage(QString());
    setEditingWorkspace(workspace);
    setIsEditWorkspaceDialogActive(true);
}

void WorkspacesTabViewModel::cancelEditingWorkspace() {
    setIsEditWorkspaceDialogActive(false);
    setEditingWorkspace(std::nullopt);
    setEditErrorMessage(QString());
}

QCoro::Task<bool> WorkspacesTabViewModel::saveEditedWorkspace(QString name, QStringList tags) {
    if (!editingWorkspace_ || name.trimmed().isEmpty()) {
        co_return false;
    }
    co_await waitForTurn();
    OperationTurn turn(this);
    // The sheet may have been cancelled while this waited.
    if (!editingWorkspace_) {
        co_return false;
    }
    const std::string id = editingWorkspace_->id;
    const std::string coreName = toCoreText(name);
    const std::vector<std::string> coreTags = toCoreTexts(tags);

    auto writing = storeattempts::untilStoreIsFree(
        [id, coreName, coreTags](bool* busy) {
            auto workspace = WorkspaceManager::getWorkspace(id);
            if (!workspace) {
                return false;
            }
            workspace->name = coreName;
            workspace->tags = coreTags;
            workspace->modified = true;
            return workspace->saveMetadata(busy);
        },
        "save the name and tags of workspace " + id);
    const bool ok = co_await writing;
    if (!ok) {
        // The sheet stays open and says why; the list keeps what the core holds.
        reportFailure("Failed to save the name and tags of workspace: " + id);
        setEditErrorMessage(QStringLiteral("The workspace could not be saved. Please try again."));
        co_return false;
    }
    if (const auto stored = WorkspaceManager::getWorkspace(id)) {
        putWorkspaceRecord(WorkspaceData(*stored), false);
    }
    updateTagLeaderboard();
    showCurrentNameInPanels();
    rebuildMenu();
    setEditErrorMessage(QString());
    setIsEditWorkspaceDialogActive(false);
    setEditingWorkspace(std::nullopt);
    co_return true;
}

QCoro::Task<bool> WorkspacesTabViewModel::renameCurrentWorkspace(QString name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        co_return false;
    }
    const std::string id = currentWorkspaceId();
    co_await waitForTurn();
    OperationTurn turn(this);
    // A name typed for the workspace that an operation under way has replaced is not given to
    // its successor.
    if (currentWorkspaceId() != id) {
        qvncore::Logger::info("WorkspacesTabViewModel: the name typed for workspace " + id +
                              " came after it stopped being the current one; it is not kept");
        co_return false;
    }
    const std::string coreName = toCoreText(trimmed);
    if (coreName == currentWorkspace().name) {
        co_return true;
    }
    if (!isCurrentWorkspaceSaved()) {
        // Kept in the current workspace, whose session the core auto-saves: it comes back with
        // the session, and the first save stores it.
        WorkspaceManager::updateCurrentWorkspace([&](qvncore::Workspace& workspace) {
            workspace.name = coreName;
            workspace.modified = true;
        });
    } else {
        // The tags shown beside the name go with it, so the rename loses none of them.
        const std::vector<std::string> tags = toCoreTexts(tags_);
        auto writing = storeattempts::untilStoreIsFree(
            [id, coreName, tags](bool* busy) {
                auto workspace = WorkspaceManager::getWorkspace(id);
                if (!workspace) {
                    return false;
                }
                workspace->name = coreName;
                workspace->tags = tags;
                return workspace->saveMetadata(busy);
            },
            "rename the workspace " + id);
        if (!co_await writing) {
            reportFailure("Failed to save the new name of workspace: " + id);
            co_return false;
        }
        if (const auto stored = WorkspaceManager::getWorkspace(id)) {
            putWorkspaceRecord(WorkspaceData(*stored), false);
        }
        updateTagLeaderboard();
    }
    setNameTextField(fromCoreText(currentWorkspace().name));
    showCurrentNameInPanels();
    rebuildMenu();
    co_return true;
}

void WorkspacesTabViewModel::addTag() {
    const QString tag = tagsTextField_.trimmed();
    if (tag.isEmpty() || containsTag(tags_, tag)) {
        return;
    }
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::tagAdded));
    QStringList tags = tags_;
    tags.push_back(tag);
    setTags(tags);
    setTagsTextField(QString());
    updateTagsToWorkspace();
}

void WorkspacesTabViewModel::removeTag(const QString& tag) {
    QStringList tags = tags_;
    const QString key = canonicalTag(tag);
    tags.removeIf([&](const QString& t) { return canonicalTag(t) == key; });
    setTags(tags);
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::tagRemoved));
    updateTagsToWorkspace();
}

void WorkspacesTabViewModel::captureScreenshotIfNeeded() {
    if (operationInProgress_) {
        // The operation under way changes the current workspace; the next showing catches up.
        return;
    }
    if (WorkspaceManager::hasCurrentWorkspace() && isCurrentWorkspaceSaved() &&
        needsScreenshot(currentWorkspace())) {
        // Waits for no lock: while another program holds the store, a later showing catches up.
        bool busy = false;
        WorkspaceManager::saveCurrentScreenshot(&busy);
        syncWorkspaceData(false, true);
    }
}
