// The alert of a failed workspace operation quotes the workspace's name: it shows that name as
// typed, never as markup.

#include "app/WorkspaceModelWiring.h"

#include "ExplorerTabs/WorkspacesTabViewModel.h"
#include "support/QuorvaneTest.h"
#include "support/ShownText.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

namespace quorvane::testing {
namespace {

class WorkspaceFailureAlertTest : public QuorvaneTest {};

TEST_F(WorkspaceFailureAlertTest, ShowsTheMessageAsPlainText) {
    WorkspaceModelWiring::connect();
    for (const QString& name : textsThatLookLikeHTML()) {
        SCOPED_TRACE(name.toStdString());
        const QString message = "Failed to save workspace as a copy: " + name;
        emit WorkspacesTabViewModel::shared().operationFailed(message);
        QMessageBox* alert = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == "WorkspaceFailureAlert" && window->isVisible()) {
                alert = qobject_cast<QMessageBox*>(window);
            }
        }
        ASSERT_NE(alert, nullptr);
        auto* informative = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
        ASSERT_NE(informative, nullptr);
        const ShownText shown = shownText(*informative);
        EXPECT_EQ(shown.text.toStdString(), message.toStdString());
        EXPECT_FALSE(shown.markup);
        alert->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace quorvane::testing
