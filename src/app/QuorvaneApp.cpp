#include "app/QuorvaneApp.h"

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Utilities/ProductLinks.h"
#include "Windows/WindowCommands.h"
#include "platform/DetachedTask.h"
#include "platform/NSApplication.h"
#include "platform/URLOpener.h"
#include "qvncore/AudioPlayer.h"
#include "qvncore/Logger.h"
#include "qvncore/SystemSound.h"

#include <QUrl>

void QuorvaneApp::installWorkspaceCommands() {
    WindowCommands::setActions({&QuorvaneApp::saveWorkspaceFromShortcut,
                                &QuorvaneApp::openQuickStartGuide, &QuorvaneApp::quit});
    WindowCommands::attachQuitToEveryDialog();
}

void QuorvaneApp::quit() {
    qvncore::Logger::info("Quorvane: \"Quit Quorvane\" was chosen, quitting");
    platform::NSApplication::terminate();
}

void QuorvaneApp::saveWorkspaceFromShortcut() {
    platform::startDetached(saveWorkspace(), "save workspace command");
}

QCoro::Task<void> QuorvaneApp::saveWorkspace() {
    // Each task awaited from its own statement: GCC 12 destroys a temporary in a co_await twice.
    auto confirmation = WorkspacesTabViewModel::shared().ensureFirstSaveConfirmation();
    const bool confirmed = co_await confirmation;
    if (!confirmed) {
        co_return;
    }
    // The list model reports a failed save; the saved sound follows only one that succeeded.
    auto saving = WorkspacesTabViewModel::shared().saveCurrentWorkspace();
    if (co_await saving) {
        qvncore::AudioPlayer::playWorkspaceSound(
            qvncore::toInt(qvncore::SystemSound::workspaceSaved));
    }
}

void QuorvaneApp::openQuickStartGuide() {
    const QUrl url(QString::fromUtf8(ProductLinks::kGettingStarted), QUrl::StrictMode);
    if (!url.isValid()) {
        return;
    }
    qvncore::AudioPlayer::playExplorerSound(qvncore::toInt(qvncore::SystemSound::click));
    platform::URLOpener::open(url);
}
