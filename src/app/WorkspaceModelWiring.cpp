#include "app/WorkspaceModelWiring.h"

#include "Components/PlainText.h"
#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "Managers/MenuBarManager.h"
#include "Utilities/StandaloneAlert.h"

#include <QMessageBox>

namespace WorkspaceModelWiring {

void connect() {
    auto& model = WorkspacesTabViewModel::shared();
    auto& menuBar = MenuBarManager::shared();
    QObject::connect(&model, &WorkspacesTabViewModel::menuNeedsRebuild, &menuBar,
                     &MenuBarManager::updateMenu, Qt::UniqueConnection);
    QObject::connect(&model, &WorkspacesTabViewModel::operationFailed, &menuBar,
                     [](const QString& message) { showFailure(message); });
}

QMessageBox* showFailure(const QString& message) {
    auto* alert =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Quorvane"),
                        QStringLiteral("The workspace operation failed"), QMessageBox::Ok);
    // The message may quote a workspace name.
    alert->setInformativeText(PlainText::forAutoText(message));
    alert->setObjectName("WorkspaceFailureAlert");
    alert->setAttribute(Qt::WA_DeleteOnClose);
    StandaloneAlert::standInFront(*alert);
    alert->open();
    return alert;
}

} // namespace WorkspaceModelWiring
