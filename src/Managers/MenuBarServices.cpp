#include "Managers/MenuBarServices.h"

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Managers/ExplorerPresenter.h"
#include "Managers/HotkeyManager.h"
#include "platform/DetachedTask.h"
#include "platform/SharedInstances.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Logger.h"
#include "qvncore/SystemSound.h"
#include "qvncore/WorkspaceManager.h"

#include <QString>

namespace {

struct AboutPresenter {
    std::function<void()> present;
};

QCoro::Task<void> createFromMenu() {
    co_await WorkspacesTabViewModel::shared().createNew(std::nullopt);
}

// The saved sound follows only a save that succeeded; the list model reports a failed one.
QCoro::Task<void> saveFromMenu() {
    WorkspacesTabViewModel& model = WorkspacesTabViewModel::shared();
    // Each task awaited from its own statement: GCC 12 destroys a temporary in a co_await twice.
    auto confirmation = model.ensureFirstSaveConfirmation();
    if (!co_await confirmation) {
        co_return;
    }
    auto saving = model.saveCurrentWorkspace();
    if (co_await saving) {
        qvncore::AudioPlayer::playWorkspaceSound(
            qvncore::toInt(qvncore::SystemSound::workspaceSaved));
    }
}

QCoro::Task<void> openFromMenu(std::string id) {
    co_await WorkspacesTabViewModel::shared().open(std::move(id));
}

// The workspace entries act on the workspace list model, the Explorer entry on the Explorer
// presenter (disabled while no Explorer is connected).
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

    bool explorerAvailable() override { return ExplorerPresenter::shared().isConnected(); }
    void toggleExplorer() override { ExplorerPresenter::shared().toggleVisibility(std::nullopt); }

    std::optional<Qt::KeyboardModifier> modifierFlag(const std::string& name) override {
        const auto flag = HotkeyManager::modifierFlagFrom(name);
        if (!flag) {
            return std::nullopt;
        }
        switch (*flag) {
        case platform::ModifierFlags::control:
            return Qt::ControlModifier;
        case platform::ModifierFlags::option:
            return Qt::AltModifier;
        case platform::ModifierFlags::shift:
            return Qt::ShiftModifier;
        case platform::ModifierFlags::command:
            return Qt::MetaModifier;
        default:
            return std::nullopt;
        }
    }

    void showAbout() override {
        // Copied: the About window may install another presenter while it opens.
        const auto present = platform::SharedInstances::get<AboutPresenter>().present;
        if (!present) {
            qvncore::Logger::warn("[MenuBar] About Quorvane: there is no About window");
            return;
        }
        present();
    }
};

} // namespace

MenuBarServices& MenuBarServices::standard() {
    static StandardMenuBarServices services;
    return services;
}

void MenuBarServices::setAboutPresenter(std::function<void()> present) {
    platform::SharedInstances::get<AboutPresenter>().present = std::move(present);
}
