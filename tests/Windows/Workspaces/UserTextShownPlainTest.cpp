// Workspace names and tags reach alerts and tooltips, which guess whether a text is HTML: each
// must show exactly as it was typed, with no live link and no markup of its own.

#include "Windows/Workspaces/FilterTagChip.h"
#include "Windows/Workspaces/WorkspaceCardView.h"
#include "Windows/Workspaces/WorkspacesScreenTest.h"
#include "support/ShownText.h"

#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

namespace quorvane::workspaces_screen {
namespace {

using quorvane::testing::shownText;
using quorvane::testing::textsThatLookLikeHTML;

// Fills in only what the two shown texts use: the id, the name and the tags. The zero, the empty
// optionals and the empty last value leave the rest of the record blank.
WorkspaceData workspaceNamed(std::string id, QString name, QStringList tags = {}) {
    return WorkspaceData(std::move(id), std::move(name), std::move(tags), 0, std::nullopt,
                         std::nullopt, std::nullopt, {});
}

// Rests the pointer on the widget as a person would and answers the tooltip's label.
QLabel* tooltipShownOver(QWidget& widget) {
    // The event carries the same point twice, in the widget's own coordinates and in the screen's.
    // sendEvent delivers it before returning, so there is no hover delay to wait for.
    QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), widget.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&widget, &event);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Qt's tooltip label is a private class, so it is recognised by its class name. A label
        // that is hidden does not count.
        if (window->inherits("QTipLabel") && window->isVisible()) {
            return qobject_cast<QLabel*>(window);
        }
    }
    return nullptr;
}

class UserTextShownPlainTest : public WorkspacesScreenTest {};

TEST_F(UserTextShownPlainTest, TheDeleteAlertShowsTheNameAsTyped) {
    for (const QString& name : textsThatLookLikeHTML()) {
        SCOPED_TRACE(name.toStdString());
        WorkspaceCardView card(workspaceNamed("id", name), {});
        card.show();
        card.showDeleteConfirmation();
        QMessageBox* alert = card.deleteConfirmation();
        ASSERT_NE(alert, nullptr);
        // This is the object name Qt itself gives the label that holds a message box's informative
        // text.
        auto* informative = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
        ASSERT_NE(informative, nullptr);
        const auto shown = shownText(*informative);
        EXPECT_EQ(shown.text.toStdString(),
                  ("Are you sure you want to delete '" + name + "'? This action cannot be undone.")
                      .toStdString());
        EXPECT_FALSE(shown.markup);
        if (name.startsWith("<a ")) {
            screenshot(*alert, "workspaces-delete-alert-name-like-a-link");
        }
        closeAlerts();
    }
}

TEST_F(UserTextShownPlainTest, TagTooltipsShowTheTagsAsTyped) {
    for (const QString& tag : textsThatLookLikeHTML()) {
        SCOPED_TRACE(tag.toStdString());
        FilterTagChip chip(tag, 1);
        chip.show();
        QLabel* tip = tooltipShownOver(chip);
        ASSERT_NE(tip, nullptr);
        const auto shown = shownText(*tip);
        EXPECT_EQ(shown.text.toStdString(),
                  ("Filter by '" + tag + "' (1 workspace)").toStdString());
        EXPECT_FALSE(shown.markup);
        // The tooltip belongs to the whole application, so it is sent away before the next chip
        // asks for its own.
        QToolTip::hideText();

        WorkspaceCardView card(workspaceNamed("id", "Tagged", {tag, "two", "three"}), {});
        // Three tags are one more than a card shows. This tooltip is read as a string, so AutoText
        // stands for the guess Qt would make.
        const auto more = shownText(card.moreTagsToolTip(), Qt::AutoText);
        EXPECT_EQ(more.text.toStdString(), (tag + ", two, three").toStdString());
        EXPECT_FALSE(more.markup);
    }
}

} // namespace
} // namespace quorvane::workspaces_screen
