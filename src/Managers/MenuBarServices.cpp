#include "Managers/MenuBarServices.h"

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "platform/DetachedTask.h"
#include "qvncore/Logger.h"
#include "qvncore/WorkspaceManager.h"

#include <QString>

namespace {

QCoro::Task<void> createFromMenu() {
    co_await WorkspacesTabViewModel::shared().createNew(std::nullopt);
}

// The model plays the saved sound itself, and only when the save succeeded.
QCoro::Task<void> saveFromMenu() {
    WorkspacesTabViewModel& model = WorkspacesTabViewModel::shared();
    if (co_await model.ensureFirstSaveConfirmation()) {
        co_await model.saveCurrentWorkspace();
    }
}

QCoro::Task<void> openFromMenu(std::string id) {
    co_await WorkspacesTabViewModel::shared().open(std::move(id));
}

// The workspace entries act on the workspace list model. Until the Explorer window and the
// hotkey manager are there, the Explorer entry is shown disabled, and a request that still
// arrives is logged as not carried out.
class StandardMenuBarServices : public MenuBarServices {
public:
    bool workspacesAvailable() override { return true; }
    std::vector<Workspace> workspaces() override {
        std::vector<Workspace> list;
        for (const auto& w : WorkspacesTabViewModel::shared().workspaces()) {
            std::optional<double> lastOpened;
            if (w.lastOpened) {
                lastOpened = w.lastOpened->toMSecsSinceEpoch() / 1000.0;
            }
            list.push_back({w.id, toCoreText(w.name), lastOpened});
        }
        return list;
    }
    bool canGoPrevious() override { return qvncore::WorkspaceManager::canGoPrevious(); }
    bool canGoNext() override { return qvncore::WorkspaceManager::canGoNext(); }
    void createNewWorkspace() override {
        platform::startDetached(createFromMenu(), "new workspace from the menu");
    }
    void saveCurrentWorkspace() override {
        platform::startDetached(saveFromMenu(), "save workspace from the menu");
    }
    void previousWorkspace() override { WorkspacesTabViewModel::shared().previousWorkspace(); }
    void nextWorkspace() override { WorkspacesTabViewModel::shared().nextWorkspace(); }
    void openWorkspace(const std::string& id) override {
        platform::startDetached(openFromMenu(id), "open workspace from the menu");
    }

    bool explorerAvailable() override { return false; }
    void toggleExplorer() override {
        qvncore::Logger::warn("[MenuBar] Open Explorer: there is no Explorer window yet");
    }

    // The modifier names of the stored hotkey text; they belong with the hotkey manager and
    // are read from there once it exists.
    std::optional<Qt::KeyboardModifier> modifierFlag(const std::string& name) override {
        const QString lowered = QString::fromStdString(name).toLower();
        if (lowered == "ctrl" || lowered == "control") {
            return Qt::ControlModifier;
        }
        if (lowered == "alt" || lowered == "option" || lowered == "opt") {
            return Qt::AltModifier;
        }
        if (lowered == "shift") {
            return Qt::ShiftModifier;
        }
        if (lowered == "super" || lowered == "command" || lowered == "cmd") {
            return Qt::MetaModifier;
        }
        return std::nullopt;
    }
};

} // namespace

MenuBarServices& MenuBarServices::standard() {
    static StandardMenuBarServices services;
    return services;
}
