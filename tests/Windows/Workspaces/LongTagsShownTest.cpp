// A tag of thousands of characters without a blank (pasted by mistake, or written into the store
// by another program) wherever the Workspaces screen shows it: on one line, cut with an ellipsis,
// the whole tag one hover away, and never wider than the place it is shown in. The screen keeps to
// the width it is given, so its buttons stay in reach and the tagged workspace's card is listed.

#include "Components/AsyncActionButton.h"
#include "Components/ElidedLabel.h"
#include "Windows/Workspaces/CurrentWorkspaceView.h"
#include "Windows/Workspaces/FilterTagChip.h"
#include "Windows/Workspaces/FlowLayout.h"
#include "Windows/Workspaces/SavedWorkspaceListView.h"
#include "Windows/Workspaces/SavedWorkspacesSection.h"
#include "Windows/Workspaces/TagChip.h"
#include "Windows/Workspaces/TagLeaderboardView.h"
#include "Windows/Workspaces/WorkspaceCardView.h"
#include "Windows/Workspaces/WorkspaceInfoView.h"
#include "Windows/Workspaces/WorkspaceTagsField.h"
#include "Windows/Workspaces/WorkspacesScreenTest.h"
#include "Windows/Workspaces/WorkspacesTabView.h"
#include "support/ShownText.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

namespace quorvane::workspaces_screen {
namespace {

using quorvane::testing::shownText;

const QString kCutMark = QStringLiteral("\u2026");
const QString kLongTag(6000, QLatin1Char('W'));

// What hovering `widget` shows, as a person reads it.
QString tagHoverText(const QWidget& widget) {
    return shownText(widget.toolTip(), Qt::AutoText).text;
}

// `inner` lies wholly within `outer`'s rectangle.
::testing::AssertionResult liesWholly(const QWidget& inner, const QWidget& outer) {
    const QRect placed(inner.mapTo(&outer, QPoint(0, 0)), inner.size());
    if (outer.rect().contains(placed)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << inner.metaObject()->className() << " at " << placed.x() << "," << placed.y() << " "
           << placed.width() << "x" << placed.height() << " outside " << outer.width() << "x"
           << outer.height();
}

class LongTagsShownTest : public WorkspacesScreenTest {};

TEST_F(LongTagsShownTest, TheScreenKeepsToItsWidthWithEveryTagCutAndWholeOnHover) {
    firstSaveDone();
    saveWorkspace("Tagged at length", {kLongTag.toStdString()});
    model().setTags({kLongTag});

    qvncore::Screenshot desktop;
    desktop.grab();
    WorkspacesTabView screen(desktop);
    screen.resize(900, 700);
    screen.show();
    runUntilIdle();
    QCoreApplication::sendPostedEvents();
    screenshot(screen, "workspaces-long-tag", screen.size());

    // Nothing to scroll sideways to: the content is as wide as the screen shows.
    EXPECT_LE(screen.widget()->width(), screen.viewport()->width());
    EXPECT_EQ(screen.horizontalScrollBar()->maximum(), 0);

    // New, Duplicate and Save where a person can press them.
    CurrentWorkspaceView& current = *screen.currentWorkspaceView();
    QWidget* save = current.saveActionButton()->isVisibleTo(&current)
                        ? static_cast<QWidget*>(current.saveActionButton())
                        : current.saveSheetButton();
    for (QWidget* button : {static_cast<QWidget*>(current.newButton()),
                            static_cast<QWidget*>(current.duplicateButton()), save}) {
        EXPECT_TRUE(liesWholly(*button, *screen.viewport()));
    }

    // The current workspace's chip: within its field, cut, whole on hover.
    WorkspaceTagsField& field = *current.tagsField();
    ASSERT_EQ(field.chips().size(), 1u);
    TagChip& chip = *field.chips()[0];
    EXPECT_TRUE(liesWholly(chip, field));
    EXPECT_TRUE(chip.label()->shownText().endsWith(kCutMark)) << chip.label()->width();
    EXPECT_TRUE(kLongTag.startsWith(chip.label()->shownText().chopped(kCutMark.size())));
    EXPECT_EQ(tagHoverText(chip), kLongTag);

    // The tag filter's chip: within the filter, cut, the whole tag in its help.
    SavedWorkspacesSection& saved = *screen.savedWorkspacesSection();
    ASSERT_NE(saved.tagFilter(), nullptr);
    ASSERT_EQ(saved.tagFilter()->chips().size(), 1u);
    FilterTagChip& filter = *saved.tagFilter()->chips()[0];
    EXPECT_TRUE(liesWholly(filter, *saved.tagFilter()));
    EXPECT_TRUE(filter.shownTag().endsWith(kCutMark));
    EXPECT_TRUE(tagHoverText(filter).contains(kLongTag));

    // The workspace's card is listed, within the list, its tag cut and whole on hover.
    SavedWorkspaceListView& list = *saved.listView();
    WorkspaceCardView* card = list.cardAt(0);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(liesWholly(*card, list));
    QLabel* pill = nullptr;
    for (QLabel* label : card->findChildren<QLabel*>()) {
        if (label->text() == kLongTag) {
            pill = label;
        }
    }
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(liesWholly(*pill, *card));
    EXPECT_EQ(tagHoverText(*pill), kLongTag);
}

TEST_F(LongTagsShownTest, TheDetailsCutTheTagWithinTheirWidth) {
    const WorkspaceData workspace("id", "Tagged at length", {kLongTag, "short"}, 0, std::nullopt,
                                  std::nullopt, std::nullopt, {});
    WorkspaceInfoView info(workspace);
    info.adjustSize();
    info.show();
    QCoreApplication::sendPostedEvents();
    screenshot(info, "workspaces-info-long-tag");

    std::map<QString, ElidedLabel*> pills;
    for (ElidedLabel* label : info.findChildren<ElidedLabel*>()) {
        pills[label->text()] = label;
    }
    ASSERT_TRUE(pills.count(kLongTag));
    ASSERT_TRUE(pills.count("short"));
    for (const auto& [tag, label] : pills) {
        if (tag != kLongTag && tag != "short") {
            continue;
        }
        SCOPED_TRACE(tag.left(20).toStdString());
        EXPECT_TRUE(liesWholly(*label, info));
        // The pill around the label tells the whole tag.
        EXPECT_EQ(tagHoverText(*label->parentWidget()), tag);
    }
    EXPECT_TRUE(pills[kLongTag]->shownText().endsWith(kCutMark));
    EXPECT_EQ(pills["short"]->shownText(), "short");
}

} // namespace
} // namespace quorvane::workspaces_screen
