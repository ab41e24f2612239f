#include "Managers/CommandDispatcher.h"

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Managers/ExplorerPresenter.h"
#include "NativeDesktopLayer/CALayer/BackgroundLayerController.h"
#include "QvnShared/QvnNotifications.h"
#include "platform/DetachedTask.h"
#include "platform/NotificationCenter.h"
#include "platform/RunningApplication.h"
#include "platform/SharedInstances.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/FeatureFlags.h"
#include "qvncore/Logger.h"
#include "qvncore/SystemSound.h"

#include <QString>
#include <QStringList>

#include <unistd.h>

namespace {

using Command = qvncore::VoiceCommander::Command;

constexpr int kDimStepSize = 25;

bool desktopPanelsOn() {
    return qvncore::FeatureFlags::featureState(qvncore::Feature::desktopPanels) ==
           qvncore::FeatureFlag::State::enabled;
}

void postPanelArrangement(int panels) {
    platform::NotificationCenter::workspaceCenter().post(
        qvnshared::notifications::panelArrangementNotification, {},
        {{qvnshared::notifications::keys::panels, panels}});
}

void focusDesktop() {
    if (auto self = platform::RunningApplication::withProcessIdentifier(getpid())) {
        self->activate();
    }
    auto window = BackgroundLayerController::shared().window;
    if (!window) {
        qvncore::Logger::warn("CommandDispatcher: focus desktop: the desktop layer has no "
                              "window, nothing was brought forward");
        return;
    }
    window->orderFrontRegardless();
}

void cycleDimming() {
    auto& stepper = BackgroundLayerController::shared().dimStepper;
    // A step past the top goes where the stepper's own step would: to the bottom when it wraps.
    const int next = stepper.currentStep() + kDimStepSize;
    if (next > stepper.maximum()) {
        stepper.setCurrentStep(stepper.wraps() ? stepper.minimum() : stepper.maximum());
    } else {
        stepper.setCurrentStep(next);
    }
    qvncore::AudioPlayer::playWorkspaceSound(qvncore::toInt(qvncore::SystemSound::dimStep));
}

QCoro::Task<void> openWorkspace(std::string id) {
    co_await WorkspacesTabViewModel::shared().open(id);
}

} // namespace

CommandDispatcher& CommandDispatcher::shared() {
    return platform::SharedInstances::get<CommandDispatcher>();
}

void CommandDispatcher::execute(int32_t value, const std::string& parameter) {
    if (value < 0 || value >= static_cast<int32_t>(Command::unknown)) {
        qvncore::Logger::warn("Unknown command received");
        return;
    }
    const auto command = static_cast<Command>(value);
    switch (command) {
    case Command::toggleExplorer:
        ExplorerPresenter::shared().toggleVisibility(std::nullopt);
        return;
    case Command::closeExplorer:
        if (ExplorerPresenter::shared().isVisible()) {
            ExplorerPresenter::shared().toggleVisibility(std::nullopt);
        }
        return;
    case Command::previousWorkspace:
        WorkspacesTabViewModel::shared().previousWorkspace();
        return;
    case Command::nextWorkspace:
        WorkspacesTabViewModel::shared().nextWorkspace();
        return;
    case Command::navigateToWorkspace:
        if (!parameter.empty()) {
            navigateToWorkspace(parameter);
        }
        return;
    case Command::openPermissions:
        ExplorerPresenter::shared().toggleVisibility(SidebarItem::permissions());
        return;
    default:
        break;
    }

    if (!desktopPanelsOn()) {
        return;
    }
    switch (command) {
    case Command::onePanel:
        postPanelArrangement(1);
        break;
    case Command::twoPanels:
        postPanelArrangement(2);
        break;
    case Command::threePanels:
        postPanelArrangement(3);
        break;
    case Command::noPanels:
        postPanelArrangement(0);
        break;
    case Command::focusDesktop:
        focusDesktop();
        break;
    case Command::cycleDimming:
        cycleDimming();
        break;
    default:
        break;
    }
}

void CommandDispatcher::navigateToWorkspace(const std::string& name) {
    const std::string key = normalizeWorkspaceLookupName(name);
    if (key.empty()) {
        return;
    }
    for (const auto& workspace : WorkspacesTabViewModel::shared().workspaces()) {
        if (normalizeWorkspaceLookupName(workspace.name.toStdString()) == key) {
            platform::startDetached(openWorkspace(workspace.id), "open workspace by voice");
            return;
        }
    }
    qvncore::Logger::info("Workspace not found for voice navigation: " + name);
}

std::string CommandDispatcher::normalizeWorkspaceLookupName(const std::string& name) {
    const QString lowered = QString::fromStdString(name).toLower().trimmed();
    QStringList parts;
    QString current;
    for (char32_t codePoint : lowered.toUcs4()) {
        const bool alphanumeric = QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
        if (alphanumeric) {
            current += QString::fromUcs4(&codePoint, 1);
        } else if (!current.isEmpty()) {
            parts.push_back(current);
            current.clear();
        }
    }
    if (!current.isEmpty()) {
        parts.push_back(current);
    }
    return parts.join(' ').normalized(QString::NormalizationForm_C).toStdString();
}
