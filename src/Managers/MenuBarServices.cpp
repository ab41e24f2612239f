#include "Managers/MenuBarServices.h"

#include "qvncore/Logger.h"

#include <QString>

namespace {

// Until the workspace list model, the Explorer window and the hotkey manager are there: the
// workspace and Explorer entries are shown disabled, and a request that still arrives is
// logged as not carried out.
class StandardMenuBarServices : public MenuBarServices {
public:
    bool workspacesAvailable() override { return false; }
    std::vector<Workspace> workspaces() override { return {}; }
    bool canGoPrevious() override { return false; }
    bool canGoNext() override { return false; }
    void createNewWorkspace() override { notCarriedOut("New Workspace"); }
    void saveCurrentWorkspace() override { notCarriedOut("Save Workspace"); }
    void previousWorkspace() override { notCarriedOut("Previous Workspace"); }
    void nextWorkspace() override { notCarriedOut("Next Workspace"); }
    void openWorkspace(const std::string& id) override { notCarriedOut("Open workspace " + id); }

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

private:
    static void notCarriedOut(const std::string& request) {
        qvncore::Logger::warn("[MenuBar] " + request +
                              ": there is no workspace list yet, nothing was done");
    }
};

} // namespace

MenuBarServices& MenuBarServices::standard() {
    static StandardMenuBarServices services;
    return services;
}
