#include "ExplorerTabs/WorkspacesTabViewModel.h"

#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "NativeDesktopLayer/DesktopControl/Accessibility.h"
#include "NativeDesktopLayer/DesktopControl/PanelResizeMonitor.h"
#include "NativeDesktopLayer/DesktopControl/PanelWindowRestore.h"
#include "QvnShared/ArrangementRects.h"
#include "QvnShared/PanInfo.h"
#include "QvnShared/QvnNotifications.h"
#include "QvnShared/WinInfo.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstances.h"
#include "qvncore/Core.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/Logger.h"
#include "qvncore/WorkspaceManager.h"

#include <QPointer>

#include <algorithm>

namespace {

// Assigns and tells the observers when the value differs.
template <class T, class Signal>
void assignChanged(WorkspacesTabViewModel* model, T& field, const T& value, Signal signal) {
    if (field == value) {
        return;
    }
    field = value;
    emit(model->*signal)();
}

} // namespace

WorkspacesTabViewModel& WorkspacesTabViewModel::shared() {
    return platform::SharedInstances::get<WorkspacesTabViewModel>();
}

WorkspacesTabViewModel::WorkspacesTabViewModel()
    : firstSaveCompletedKey_("IsFirstSaveCompleted") {
    // Every change of the live arrangement reaches the core's current workspace, whose session
    // the core auto-saves, so an unexpected end loses at most the last change.
    auto& bus = platform::NotificationCenter::workspaceCenter();
    panelChangedObserver_ = platform::ScopedObserver(
        bus, bus.addObserver(qvnshared::notifications::panelChangedNotification,
                             platform::Delivery::mainQueue,
                             [this](const platform::Notification&) { capturePanelArrangement(); }));
    // The window a panel shows in front changes without any panel changing (a tray entry
    // pressed, a window activated): the session follows that too, or a quit or a crash brings
    // back the window that was in front before.
    qvnshared::WinInfo::setFrontObserver(
        [this](unsigned int window) { frontWindowChanged(window); });
    // So does every change of the dim level (slider, hotkey, voice): a session continued after
    // a quit or a crash comes back as dim as it was left, not at the level of the last save.
    if (devAridodEnabled()) {
        const QPointer<WorkspacesTabViewModel> self(this);
        BackgroundLayerController::shared().addDimLevelObserver([self](int step) {
            if (self) {
                self->keepLiveDimLevel(step);
            }
        });
    }
    syncWorkspaceData(true, true);
}

WorkspacesTabViewModel::~WorkspacesTabViewModel() {
    qvnshared::WinInfo::setFrontObserver(nullptr);
    if (searchTimer_) {
        searchTimer_->cancel();
    }
}

// --- Fields ---

void WorkspacesTabViewModel::setWorkspaces(std::vector<WorkspaceData> value) {
    workspaces_ = std::move(value);
    searchKeys_.clear();
    searchKeys_.reserve(workspaces_.size());
    for (const auto& workspace : workspaces_) {
        searchKeys_.push_back(searchKeyOf(workspace));
    }
    emit workspacesChanged();
}

void WorkspacesTabViewModel::setTagLeaderboard(std::vector<TagLeaderboardData> value) {
    tagLeaderboard_ = std::move(value);
    emit tagLeaderboardChanged();
}

void WorkspacesTabViewModel::setIsEditWorkspaceDialogActive(bool value) {
    assignChanged(this, isEditWorkspaceDialogActive_, value,
                  &WorkspacesTabViewModel::isEditWorkspaceDialogActiveChanged);
}

void WorkspacesTabViewModel::setEditingWorkspace(std::optional<WorkspaceData> value) {
    editingWorkspace_ = std::move(value);
    emit editingWorkspaceChanged();
}

void WorkspacesTabViewModel::setIsNewWorkspaceDialogActive(bool value) {
    assignChanged(this, isNewWorkspaceDialogActive_, value,
                  &WorkspacesTabViewModel::isNewWorkspaceDialogActiveChanged);
}

void WorkspacesTabViewModel::setIsCopyWorkspaceDialogActive(bool value) {
    assignChanged(this, isCopyWorkspaceDialogActive_, value,
                  &WorkspacesTabViewModel::isCopyWorkspaceDialogActiveChanged);
}

void WorkspacesTabViewModel::setIsSaveWorkspaceDialogActive(bool value) {
    assignChanged(this, isSaveWorkspaceDialogActive_, value,
                  &WorkspacesTabViewModel::isSaveWorkspaceDialogActiveChanged);
}

void WorkspacesTabViewModel::setNameTextField(const QString& value) {
    assignChanged(this, nameTextField_, value, &WorkspacesTabViewModel::nameTextFieldChanged);
}

void WorkspacesTabViewModel::setTagsTextField(const QString& value) {
    assignChanged(this, tagsTextField_, value, &WorkspacesTabViewModel::tagsTextFieldChanged);
}

void WorkspacesTabViewModel::setTags(const QStringList& value) {
    assignChanged(this, tags_, value, &WorkspacesTabViewModel::tagsChanged);
}

void WorkspacesTabViewModel::setShouldSelectNameText(bool value) {
    assignChanged(this, shouldSelectNameText_, value,
                  &WorkspacesTabViewModel::shouldSelectNameTextChanged);
}

void WorkspacesTabViewModel::setSelectedSort(SortOption value) {
    assignChanged(this, selectedSort_, value, &WorkspacesTabViewModel::selectedSortChanged);
}

void WorkspacesTabViewModel::setSortAscending(bool value) {
    assignChanged(this, sortAscending_, value, &WorkspacesTabViewModel::sortAscendingChanged);
}

void WorkspacesTabViewModel::setDebouncedSearchQuery(const QString& value) {
    assignChanged(this, debouncedSearchQuery_, value,
                  &WorkspacesTabViewModel::debouncedSearchQueryChanged);
}

void WorkspacesTabViewModel::setSelectedTags(const QSet<QString>& value) {
    assignChanged(this, selectedTags_, value, &WorkspacesTabViewModel::selectedTagsChanged);
}

void WorkspacesTabViewModel::setSearchText(const QString& value) {
    assignChanged(this, searchText_, value, &WorkspacesTabViewModel::searchTextChanged);
    debounceSearch();
}

void WorkspacesTabViewModel::setThumbnailReloadTrigger(const QUuid& value) {
    assignChanged(this, thumbnailReloadTrigger_, value,
                  &WorkspacesTabViewModel::thumbnailReloadTriggerChanged);
}

void WorkspacesTabViewModel::setWorkspaceListRefreshTrigger(const QUuid& value) {
    assignChanged(this, workspaceListRefreshTrigger_, value,
                  &WorkspacesTabViewModel::workspaceListRefreshTriggerChanged);
}

void WorkspacesTabViewModel::setSearchResults(std::vector<MatchResult> value) {
    searchResults_ = std::move(value);
    emit searchResultsChanged();
}

void WorkspacesTabViewModel::setEditErrorMessage(const QString& value) {
    assignChanged(this, editErrorMessage_, value, &WorkspacesTabViewModel::editErrorMessageChanged);
}

// --- The list ---

bool WorkspacesTabViewModel::devAridodEnabled() const {
    return qvncore::FeatureFlags::isEnabled(qvncore::Feature::desktopPanels);
}

qvncore::Workspace WorkspacesTabViewModel::currentWorkspace() const {
    return qvncore::WorkspaceManager::currentWorkspace();
}

std::string WorkspacesTabViewModel::currentWorkspaceId() const {
    return currentWorkspace().id;
}

bool WorkspacesTabViewModel::isCurrentWorkspaceSaved() const {
    const std::string id = currentWorkspaceId();
    return std::any_of(workspaces_.begin(), workspaces_.end(),
                       [&](const WorkspaceData& w) { return w.id == id; });
}

bool WorkspacesTabViewModel::hasValidName() const {
    return !nameTextField_.trimmed().isEmpty();
}

void WorkspacesTabViewModel::refreshCurrentWorkspaceThumbnail() {
    setThumbnailReloadTrigger(QUuid::createUuid());
}

void WorkspacesTabViewModel::showNewWorkspaceDialog() {
    setIsNewWorkspaceDialogActive(true);
}

void WorkspacesTabViewModel::showCopyWorkspaceDialog() {
    setIsCopyWorkspaceDialogActive(true);
}

void WorkspacesTabViewModel::showSaveWorkspaceDialog() {
    setIsSaveWorkspaceDialogActive(true);
}

void WorkspacesTabViewModel::toggleTag(const QString& tag) {
    // Canonically equivalent spellings are one tag, as the core counts them.
    const QString key = tag.normalized(QString::NormalizationForm_C);
    QSet<QString> tags = selectedTags_;
    bool removed = false;
    for (auto it = tags.begin(); it != tags.end();) {
        if (it->normalized(QString::NormalizationForm_C) == key) {
            it = tags.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (!removed) {
        tags.insert(tag);
    }
    setSelectedTags(tags);
}

void WorkspacesTabViewModel::syncWorkspaceData(bool reloadPanels, bool refreshList) {
    const qvncore::Workspace current = currentWorkspace();
    setNameTextField(fromCoreText(current.name));
    if (devAridodEnabled()) {
        BackgroundLayerController::shared().dimStepper.setCurrentStep(
            current.setting<int>(qvncore::WorkspaceSetting::dimLevel, 0));
    }
    QStringList tags;
    for (const auto& tag : current.tags) {
        tags.push_back(fromCoreText(tag));
    }
    setTags(tags);
    setTagsTextField(QString());
    if (refreshList) {
        std::vector<WorkspaceData> list;
        const int32_t count = qvncore::WorkspaceManager::workspacesCount();
        list.reserve(static_cast<size_t>(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i) {
            if (const auto workspace = qvncore::WorkspaceManager::workspaceAt(i)) {
                list.emplace_back(*workspace);
            }
        }
        setWorkspaces(std::move(list));
        updateTagLeaderboard();
    }
    refreshCurrentWorkspaceThumbnail();
    if (reloadPanels && devAridodEnabled()) {
        loadWorkspacePanels();
    }
    showCurrentNameInPanels();
    rebuildMenu();
}

void WorkspacesTabViewModel::showCurrentNameInPanels() {
    // The first panel's title names the current workspace: it follows an open, a save or a
    // rename at once, also while the pointer rests on it.
    if (!devAridodEnabled()) {
        return;
    }
    if (const auto window = BackgroundLayerController::shared().window) {
        window->requestPanelRedraw();
    }
}

void WorkspacesTabViewModel::updateTagLeaderboard() {
    std::vector<TagLeaderboardData> leaderboard;
    for (const auto& [tag, count] : qvncore::WorkspaceManager::tagUsage()) {
        leaderboard.push_back({fromCoreText(tag), count});
    }
    setTagLeaderboard(std::move(leaderboard));
}

void WorkspacesTabViewModel::loadWorkspacePanels() {
    if (!devAridodEnabled()) {
        return;
    }
    using qvnshared::PanInfo;
    // Highest slot first: erasing a slot moves its tray windows into the slot below it.
    for (int slot = PanInfo::getArrangementCount(); slot >= 1; --slot) {
        PanInfo::eraseContainerEntry(
            PanInfo::panelIDFromArrangementID(static_cast<uint64_t>(slot)));
    }
    PanInfo::setArrangementCount(0);
    const std::vector<qvncore::Panel> stored = currentWorkspace().arrangement;
    qvnshared::ArrangementRects& arrangement = PanelResizeMonitor::arrangement();
    arrangement.clear();
    for (size_t k = 0; k < stored.size(); ++k) {
        const qvnshared::Rect rect(stored[k].x(), stored[k].y(), stored[k].width(),
                                   stored[k].height());
        arrangement.append(rect);
        PanInfo(0, 0, k + 1, true, true, rect);
    }
    if (!stored.empty()) {
        PanInfo::setArrangementCount(static_cast<int>(stored.size()));
    }
    // Once the slots exist, the windows that sat in them come back into them.
    std::vector<std::vector<qvncore::PanelWindow>> slotWindows;
    slotWindows.reserve(stored.size());
    for (const qvncore::Panel& panel : stored) {
        slotWindows.push_back(panel.windows());
    }
    PanelWindowRestore::shared().begin(slotWindows);
    // However the workspace was opened, the desktop around its panels is dimmed alike.
    PanelWindowRestore::putWindowsOutsideThePanelsBeneathTheLayer();
    if (const auto window = BackgroundLayerController::shared().window) {
        window->requestFullRedraw(true);
    }
    platform::NotificationCenter::workspaceCenter().post(
        qvnshared::notifications::panelChangedNotification);
}

std::optional<std::vector<qvncore::Panel>> WorkspacesTabViewModel::currentPanelArrangement() const {
    if (!devAridodEnabled()) {
        return std::nullopt;
    }
    using qvnshared::PanInfo;
    std::vector<qvncore::Panel> panels;
    for (const uint64_t key : PanInfo::getAllArrangementKeys()) {
        if (!PanInfo::doesExist(key)) {
            continue;
        }
        const qvnshared::Rect rect = PanInfo::getPanInfo(key).getWindowRect();
        qvncore::Panel& panel =
            panels.emplace_back(rect.x, rect.y, rect.width, rect.height, std::to_string(key));
        panel.setWindows(panelWindows(key));
    }
    return panels;
}

std::vector<qvncore::PanelWindow> WorkspacesTabViewModel::panelWindows(uint64_t panelID) {
    using qvnshared::PanInfo;
    using qvnshared::WinInfo;
    std::vector<qvncore::PanelWindow> windows;
    const PanelWindowRestore& restore = PanelWindowRestore::shared();
    auto add = [&](unsigned int window) {
        if (window != 0 && WinInfo::doesExist(window)) {
            // The title as valid UTF-8, as the store keeps it: a load compares like with like.
            windows.push_back({window, WinInfo::getWinInfo(window).bundle,
                               toCoreText(fromCoreText(WinInfo::getTitle(window))),
                               restore.stampOf(window)});
        }
    };
    // The window the panel shows in front first (a tray entry pressed brings its window there
    // without making it the panel's own), then the rest of its tray in order: an open puts the
    // first one back in front.
    const unsigned int own = PanInfo::getActiveWindowID(panelID);
    add(own);
    for (const unsigned int window : PanInfo::getTray(panelID)) {
        if (window != own) {
            add(window);
        }
    }
    return windows;
}

void WorkspacesTabViewModel::capturePanelArrangement() {
    auto panels = currentPanelArrangement();
    if (!panels) {
        return;
    }
    editShownWorkspace([&](qvncore::Workspace& workspace) {
        // Only a real change marks the workspace modified (a load posts a change too).
        if (workspace.arrangement != *panels) {
            workspace.setArrangement(std::move(*panels));
        }
    });
}

void WorkspacesTabViewModel::frontWindowChanged(unsigned int windowID) {
    using qvnshared::PanInfo;
    if (frontCaptureScheduled_ || !devAridodEnabled()) {
        return;
    }
    const auto keys = PanInfo::getAllArrangementKeys();
    const bool inPanel = std::any_of(keys.begin(), keys.end(), [&](uint64_t key) {
        const std::vector<unsigned int> tray = PanInfo::getTray(key);
        return std::find(tray.begin(), tray.end(), windowID) != tray.end();
    });
    if (!inPanel) {
        return;
    }
    // Taken once the operation that stamped the window is done, so it sees the panels whole;
    // several windows stamped at once (a window scan, a restore) make one capture.
    frontCaptureScheduled_ = true;
    const QPointer<WorkspacesTabViewModel> self(this);
    platform::dispatch::MainQueue::async([self] {
        if (self) {
            self->frontCaptureScheduled_ = false;
            self->capturePanelArrangement();
        }
    });
}

void WorkspacesTabViewModel::keepLiveDimLevel(int step) {
    if (!devAridodEnabled()) {
        return;
    }
    editShownWorkspace([&](qvncore::Workspace& workspace) {
        // Taking over a workspace's own level (an open, a continue) changes nothing, and marks
        // nothing modified.
        if (workspace.setting<int>(qvncore::WorkspaceSetting::dimLevel, 0) != step) {
            workspace.setSetting<int>(qvncore::WorkspaceSetting::dimLevel, step);
        }
    });
}

void WorkspacesTabViewModel::editShownWorkspace(
    const std::function<void(qvncore::Workspace&)>& edit) {
    if (switchingFrom_) {
        qvncore::WorkspaceManager::updateCurrentWorkspace(*switchingFrom_, edit);
        return;
    }
    qvncore::WorkspaceManager::updateCurrentWorkspace(edit);
}

void WorkspacesTabViewModel::rebuildMenu() {
    emit menuNeedsRebuild();
}
