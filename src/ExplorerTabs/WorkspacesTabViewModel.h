#pragma once

// The one model through which every screen and control sees and changes workspaces. It mirrors
// the core's saved workspaces and current workspace (name, tags, dim level), keeps the flags of
// the workspace sheets, moves the panel arrangement between the desktop model and the core's
// current workspace, and runs the workspace operations, search and sorting.
//
// Start reading at syncWorkspaceData(). The operations (WorkspacesTabViewModelOperations.cpp)
// run one at a time: a second one waits until the first has finished, so a double save, an open
// during a save or a delete during an open never interleave. Search and sorting are in
// WorkspacesTabViewModelSearch.cpp; the first-save gate is with the operations.
//
// Main thread only. Fields tell their observers only when a comparable value changes; the
// lists of records and the edited record tell them on every assignment.

#include "ExplorerTabs/SortOption.h"
#include "ExplorerTabs/WorkspaceData.h"
#include "platform/DispatchWorkItem.h"
#include "platform/NotificationCenter.h"
#include "qvncore/Panel.h"
#include "qvncore/Validation.h"
#include "qvncore/Workspace.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class WorkspacesTabViewModel : public QObject {
    Q_OBJECT

public:
    enum class MatchType {
        name,
        tag,
        fuzzy,
    };
    struct MatchResult {
        WorkspaceData workspace;
        std::set<MatchType> matchTypes;
        bool operator==(const MatchResult&) const = default;
    };

    static WorkspacesTabViewModel& shared();
    WorkspacesTabViewModel();
    ~WorkspacesTabViewModel() override;

    // --- State (getters and setters; a setter of an equal value tells nobody) ---
    const std::vector<WorkspaceData>& workspaces() const { return workspaces_; }
    void setWorkspaces(std::vector<WorkspaceData> value);
    const std::vector<TagLeaderboardData>& tagLeaderboard() const { return tagLeaderboard_; }
    void setTagLeaderboard(std::vector<TagLeaderboardData> value);
    bool isEditWorkspaceDialogActive() const { return isEditWorkspaceDialogActive_; }
    void setIsEditWorkspaceDialogActive(bool value);
    const std::optional<WorkspaceData>& editingWorkspace() const { return editingWorkspace_; }
    void setEditingWorkspace(std::optional<WorkspaceData> value);
    bool isNewWorkspaceDialogActive() const { return isNewWorkspaceDialogActive_; }
    void setIsNewWorkspaceDialogActive(bool value);
    bool isCopyWorkspaceDialogActive() const { return isCopyWorkspaceDialogActive_; }
    void setIsCopyWorkspaceDialogActive(bool value);
    bool isSaveWorkspaceDialogActive() const { return isSaveWorkspaceDialogActive_; }
    void setIsSaveWorkspaceDialogActive(bool value);
    const QString& nameTextField() const { return nameTextField_; }
    void setNameTextField(const QString& value);
    const QString& tagsTextField() const { return tagsTextField_; }
    void setTagsTextField(const QString& value);
    const QStringList& tags() const { return tags_; }
    void setTags(const QStringList& value);
    bool shouldSelectNameText() const { return shouldSelectNameText_; }
    void setShouldSelectNameText(bool value);
    SortOption selectedSort() const { return selectedSort_; }
    void setSelectedSort(SortOption value);
    bool sortAscending() const { return sortAscending_; }
    void setSortAscending(bool value);
    const QString& debouncedSearchQuery() const { return debouncedSearchQuery_; }
    void setDebouncedSearchQuery(const QString& value);
    const QSet<QString>& selectedTags() const { return selectedTags_; }
    void setSelectedTags(const QSet<QString>& value);
    const QString& searchText() const { return searchText_; }
    // Also restarts the 0.3 s search debounce, on every assignment.
    void setSearchText(const QString& value);
    const QUuid& thumbnailReloadTrigger() const { return thumbnailReloadTrigger_; }
    void setThumbnailReloadTrigger(const QUuid& value);
    const QUuid& workspaceListRefreshTrigger() const { return workspaceListRefreshTrigger_; }
    void setWorkspaceListRefreshTrigger(const QUuid& value);
    const std::vector<MatchResult>& searchResults() const { return searchResults_; }
    // The error of the last failed edit, shown in the Edit sheet; empty otherwise.
    const QString& editErrorMessage() const { return editErrorMessage_; }
    void setEditErrorMessage(const QString& value);
    const std::string& firstSaveCompletedKey() const { return firstSaveCompletedKey_; }

    // --- The list ---
    void syncWorkspaceData(bool reloadPanels, bool refreshList);
    qvncore::Workspace currentWorkspace() const;
    std::string currentWorkspaceId() const;
    bool isCurrentWorkspaceSaved() const;
    bool hasValidName() const;
    void refreshCurrentWorkspaceThumbnail();
    void showNewWorkspaceDialog();
    void showCopyWorkspaceDialog();
    void showSaveWorkspaceDialog();
    void toggleTag(const QString& tag);

    // --- Operations ---
    // Each answers whether the core did what was asked; a failure is logged and reported
    // through operationFailed (a failed save also through the validation alert).
    QCoro::Task<bool> saveCurrentWorkspace();
    QCoro::Task<bool> saveAs(std::optional<QString> name, std::optional<QStringList> tags = {});
    QCoro::Task<bool> createNew(std::optional<QString> name);
    QCoro::Task<bool> open(std::string id);
    void nextWorkspace();
    void previousWorkspace();
    QCoro::Task<bool> deleteWorkspace(std::string id);
    void startEditingWorkspace(const WorkspaceData& workspace);
    void cancelEditingWorkspace();
    QCoro::Task<bool> saveEditedWorkspace(QString name, QStringList tags);
    // The name confirmed in the current workspace's name field: a saved workspace is saved under
    // it at once (with the tags shown), an unsaved one keeps it until its first save.
    QCoro::Task<bool> renameCurrentWorkspace(QString name);
    void addTag();
    void removeTag(const QString& tag);
    void captureScreenshotIfNeeded();
    static QString generateUniqueWorkspaceName(const std::vector<WorkspaceData>& workspaces,
                                               const QString& baseName);
    // Whether an operation is running now (a new one would wait for it).
    bool isOperationInProgress() const { return operationInProgress_; }

    // --- Search and sorting ---
    std::vector<WorkspaceData> filteredWorkspaces();
    void toggleSortDirection();
    // The score of one workspace for the lower-cased terms; none when a term matches nothing.
    static std::optional<std::pair<int, std::set<MatchType>>> score(const WorkspaceData& workspace,
                                                                    const QStringList& terms);
    static bool fuzzyMatch(const QString& text, const QString& pattern);

    // --- First save ---
    // True once the user has confirmed a first save, asked once through the installed
    // FirstSaveConfirmation (the first-save dialog); with none installed, false.
    QCoro::Task<bool> ensureFirstSaveConfirmation();

signals:
    void workspacesChanged();
    void tagLeaderboardChanged();
    void isEditWorkspaceDialogActiveChanged();
    void editingWorkspaceChanged();
    void isNewWorkspaceDialogActiveChanged();
    void isCopyWorkspaceDialogActiveChanged();
    void isSaveWorkspaceDialogActiveChanged();
    void nameTextFieldChanged();
    void tagsTextFieldChanged();
    void tagsChanged();
    void shouldSelectNameTextChanged();
    void selectedSortChanged();
    void sortAscendingChanged();
    void debouncedSearchQueryChanged();
    void selectedTagsChanged();
    void searchTextChanged();
    void thumbnailReloadTriggerChanged();
    void workspaceListRefreshTriggerChanged();
    void searchResultsChanged();
    void editErrorMessageChanged();

    // The menu-bar item rebuilds its menu (recent workspaces) on this.
    void menuNeedsRebuild();
    // A workspace operation failed; the text says which and why.
    void operationFailed(const QString& message);

private:
    friend class OperationTurn;
    friend class WorkspaceSwitch;

    bool devAridodEnabled() const;
    void updateTagLeaderboard();
    // Puts the record in place of the entry with its id, or appends it when asked; false when
    // the list did not change.
    bool putWorkspaceRecord(const WorkspaceData& record, bool appendWhenMissing);
    void loadWorkspacePanels();
    // After the current workspace was deleted: the fresh session as a first start shows it.
    void showFreshSession();
    std::optional<std::vector<qvncore::Panel>> currentPanelArrangement() const;
    void capturePanelArrangement();
    // A window came in front: when it is a panel's, the panel shows another window in front,
    // which the session keeps (once the change that brought it there is whole).
    void frontWindowChanged(unsigned int windowID);
    // Writes a changed dim level into the workspace shown, whose session the core auto-saves.
    void keepLiveDimLevel(int step);
    // Writes the level the desktop is dimmed at into the current workspace (with the panels
    // on); false, after the validation alert, when the level is refused.
    bool storeLiveDimLevel();
    // The windows of an arrangement slot as a workspace keeps them (a load puts them back
    // through PanelWindowRestore).
    static std::vector<qvncore::PanelWindow> panelWindows(uint64_t panelID);
    void updateTagsToWorkspace();
    // Writes an edit of what the model shows into the workspace it shows: while an open or a
    // delete replaces the current workspace off the main thread, that is the one being left.
    void editShownWorkspace(const std::function<void(qvncore::Workspace&)>& edit);
    void syncAfterWorkspaceSwitch();
    void showCurrentNameInPanels();
    void debounceSearch();
    void setSearchResults(std::vector<MatchResult> value);
    void rebuildMenu();
    void hideExplorer();
    void closeThumbnailCards();
    void reportFailure(const std::string& message);
    void showValidationAlert(const qvncore::Validation& validation);
    // One step in the core, waiting for no lock when `busy` is given.
    bool step(bool forward, bool* busy);
    void finishStep();
    QCoro::Task<void> stepWhenFree(bool forward);
    void stepNowOrLater(bool forward);

    // The operation queue: one operation at a time, the others wait in order.
    struct TurnAwaiter {
        WorkspacesTabViewModel* model;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}
    };
    TurnAwaiter waitForTurn() { return TurnAwaiter{this}; }
    void endTurn();

    // The canonical lower-case name and tags of a workspace, as the search compares them.
    struct SearchKey {
        QString name;
        QStringList tags;
    };
    static SearchKey searchKeyOf(const WorkspaceData& workspace);

    std::vector<WorkspaceData> workspaces_;
    // searchKeys_[i] is the key of workspaces_[i], made once per list rather than per keystroke.
    std::vector<SearchKey> searchKeys_;
    std::vector<TagLeaderboardData> tagLeaderboard_;
    bool isEditWorkspaceDialogActive_ = false;
    std::optional<WorkspaceData> editingWorkspace_;
    bool isNewWorkspaceDialogActive_ = false;
    bool isCopyWorkspaceDialogActive_ = false;
    bool isSaveWorkspaceDialogActive_ = false;
    QString nameTextField_;
    QString tagsTextField_;
    QStringList tags_;
    bool shouldSelectNameText_ = false;
    SortOption selectedSort_ = SortOption::lastOpened;
    bool sortAscending_ = false;
    QString debouncedSearchQuery_;
    platform::dispatch::WorkItemPtr searchTimer_;
    QSet<QString> selectedTags_;
    QString searchText_;
    QUuid thumbnailReloadTrigger_ = QUuid::createUuid();
    QUuid workspaceListRefreshTrigger_ = QUuid::createUuid();
    std::vector<MatchResult> searchResults_;
    QString editErrorMessage_;
    std::string firstSaveCompletedKey_;

    bool operationInProgress_ = false;
    // The workspace the model shows while an operation replaces the current one; none otherwise.
    std::optional<std::string> switchingFrom_;
    std::deque<std::coroutine_handle<>> waitingOperations_;
    platform::ScopedObserver panelChangedObserver_;
    bool frontCaptureScheduled_ = false;
};
