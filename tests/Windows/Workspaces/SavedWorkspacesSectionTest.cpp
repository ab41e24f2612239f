// The saved-workspace panel: count, sort menu and direction, search badges and clear button,
// the tag filter with its tooltips, the two empty states, lazy cards and card identity.

#include "Windows/Workspaces/SavedWorkspacesSection.h"
#include "Windows/Workspaces/FilterTagChip.h"
#include "Windows/Workspaces/SavedWorkspaceListView.h"
#include "Windows/Workspaces/SymbolButton.h"
#include "Windows/Workspaces/TagLeaderboardView.h"
#include "Windows/Workspaces/WorkspaceCardView.h"
#include "Windows/Workspaces/WorkspacesScreenTest.h"
#include "Windows/Workspaces/WorkspacesSearchView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace quorvane::workspaces_screen {
namespace {

using MatchType = WorkspacesTabViewModel::MatchType;
using MatchResult = WorkspacesTabViewModel::MatchResult;

// The tests change the section or the shared model and read the result from the other, so the
// fixture only adds a way to enter a search. Nothing here waits in real time: advance() lets
// delays and animations pass, and runUntilIdle() lets the queued work that follows be done.
class SavedWorkspacesSectionTest : public WorkspacesScreenTest {
protected:
    // Empties both the field and the model's search text first, so a second search in one test
    // does not build on the first. The text then goes in key by key, as a user's typing would.
    // With an empty text no key is sent and only the clearing takes effect. The list does not
    // follow yet: callers advance 0.3 and run until idle before they read results.
    void typeSearch(SavedWorkspacesSection& section, const QString& text) {
        section.searchView()->field()->clear();
        model().setSearchText(QString());
        QTest::keyClicks(section.searchView()->field(), text);
    }
};

TEST(WorkspacesSearchViewTest, BadgesSummariseAllHitsInAFixedOrder) {
    // One blank record serves every result, because the summary is expected to depend on the match
    // types alone.
    const WorkspaceData w;
    EXPECT_EQ(WorkspacesSearchView::uniqueMatchTypes({}), std::vector<MatchType>{});
    // The types come in as fuzzy, tag, name across two hits and must come out as name, tag, fuzzy,
    // so neither the order of the hits nor the order within a hit shows through.
    EXPECT_EQ(
        WorkspacesSearchView::uniqueMatchTypes({MatchResult{w, {MatchType::fuzzy, MatchType::tag}},
                                                MatchResult{w, {MatchType::name}}}),
        (std::vector<MatchType>{MatchType::name, MatchType::tag, MatchType::fuzzy}));
    // Two hits of the same type give one badge, not one per workspace.
    EXPECT_EQ(WorkspacesSearchView::uniqueMatchTypes(
                  {MatchResult{w, {MatchType::tag}}, MatchResult{w, {MatchType::tag}}}),
              std::vector<MatchType>{MatchType::tag});
}

TEST(FilterTagChipTest, TooltipsInSingularAndPlural) {
    EXPECT_EQ(FilterTagChip::toolTipFor("work", 1, false), "Filter by 'work' (1 workspace)");
    // Zero takes the plural; only a count of exactly 1 takes the singular.
    EXPECT_EQ(FilterTagChip::toolTipFor("work", 0, false), "Filter by 'work' (0 workspaces)");
    EXPECT_EQ(FilterTagChip::toolTipFor("work", 2, false), "Filter by 'work' (2 workspaces)");
    // Once the chip is selected the count plays no part: the text tells what the next click does.
    EXPECT_EQ(FilterTagChip::toolTipFor("work", 2, true), "Click to deselect 'work'");
}

TEST_F(SavedWorkspacesSectionTest, EmptyListShowsTheEmptyStateWithoutCountOrFilter) {
    SavedWorkspacesSection section({});
    screenshot(section, "workspaces-saved-section-empty", QSize(760, 400));
    // With nothing saved the count is an empty text, not "(0)".
    EXPECT_EQ(section.countText(), "");
    // Without tags there is no filter widget at all, not a hidden one, so users of tagFilter()
    // must expect null.
    EXPECT_EQ(section.tagFilter(), nullptr);
    SavedWorkspaceListView* list = section.listView();
    EXPECT_TRUE(list->isShowingEmptyState());
    EXPECT_EQ(list->emptyStateSymbol(), "folder");
    EXPECT_EQ(list->emptyStateTitle(), "No Saved Workspaces");
    EXPECT_EQ(list->emptyStateSubtitle(), "Create and save your first workspace");
}

TEST_F(SavedWorkspacesSectionTest, SearchFiltersAfterTheDelayWithBadgesAndClear) {
    // "papers" is a tag of the first workspace and, in another case, part of the second one's
    // name, while the third has neither. The search must therefore bring the count from 3 to 2 and
    // show both a name and a tag badge.
    saveWorkspace("Research", {"papers"});
    saveWorkspace("Papers to read", {});
    saveWorkspace("Music", {"fun"});
    SavedWorkspacesSection section({});
    // Cards are made for the part in view, so the section needs a size, has to be shown and needs
    // a turn of the event queue before its cards can be counted.
    section.resize(760, 600);
    section.show();
    runUntilIdle();
    EXPECT_EQ(section.countText(), "(3)");
    EXPECT_EQ(section.listView()->cards().size(), 3u);

    typeSearch(section, "papers");
    // The clear button follows the text at once; the list waits for the delayed query.
    EXPECT_TRUE(section.searchView()->clearButton()->isVisibleTo(&section));
    // Handling events without letting time pass must not run the query, so the old count of 3
    // still stands.
    runUntilIdle();
    EXPECT_EQ(section.countText(), "(3)");
    advance(0.3);
    runUntilIdle();
    EXPECT_EQ(section.countText(), "(2)");
    EXPECT_EQ(section.searchView()->shownBadges(),
              (std::vector<MatchType>{MatchType::name, MatchType::tag}));

    // No hits: the search empty state, the clear button stays, no badges.
    typeSearch(section, "zzzz");
    advance(0.3);
    runUntilIdle();
    // The count is empty here just as it is with nothing saved, although three workspaces exist.
    // The symbol and the texts of the empty state are what tell the two cases apart.
    EXPECT_EQ(section.countText(), "");
    EXPECT_EQ(section.listView()->emptyStateSymbol(), "magnifyingglass");
    EXPECT_EQ(section.listView()->emptyStateTitle(), "No Workspaces Found");
    EXPECT_EQ(section.listView()->emptyStateSubtitle(), "Try a different search term");
    EXPECT_TRUE(section.searchView()->shownBadges().empty());
    EXPECT_TRUE(section.searchView()->clearButton()->isVisibleTo(&section));
    screenshot(section, "workspaces-saved-section-no-hits");

    // Clearing empties the field at once; the full list returns after the delay.
    QTest::mouseClick(section.searchView()->clearButton(), Qt::LeftButton);
    runUntilIdle();
    EXPECT_EQ(section.searchView()->field()->text(), "");
    EXPECT_FALSE(section.searchView()->clearButton()->isVisibleTo(&section));
    // This is still the result of "zzzz", which had no hits; the count of 3 comes back only with
    // the delayed query.
    EXPECT_EQ(section.countText(), "");
    advance(0.3);
    runUntilIdle();
    EXPECT_EQ(section.countText(), "(3)");
}

TEST_F(SavedWorkspacesSectionTest, SortMenuAndDirectionWithTheirTooltipsAndSounds) {
    saveWorkspace("One");
    SavedWorkspacesSection section({});
    EXPECT_EQ(section.sortMenu()->toolTip(), "Sort by Last opened");
    EXPECT_EQ(section.directionSymbol(), "arrow.down");
    EXPECT_EQ(section.directionButton()->toolTip(), "Sort descending");
    // The whole list is compared in order because the menu is used by index below: entry 3 has to
    // be "Times opened".
    std::vector<QString> entries;
    for (int i = 0; i < section.sortMenu()->count(); ++i) {
        entries.push_back(section.sortMenu()->itemText(i));
    }
    EXPECT_EQ(entries,
              (std::vector<QString>{"Last opened", "Last saved", "Date created", "Times opened"}));

    // A new section sorts descending. The first click turns it to ascending, the second back, and
    // symbol and tooltip name the direction now in force.
    section.directionButton()->click();
    EXPECT_EQ(section.directionSymbol(), "arrow.up");
    EXPECT_EQ(section.directionButton()->toolTip(), "Sort ascending");
    section.directionButton()->click();
    EXPECT_EQ(section.directionButton()->toolTip(), "Sort descending");
    // Each direction has its own sound: 53 for the click to ascending, then 52 for the click back
    // to descending.
    EXPECT_EQ(sounds(), (std::vector{explorerSound(53), explorerSound(52)}));

    // Forgets the two direction sounds, so that the check for silence below speaks for the sort
    // menu alone.
    AudioPlayer::clearPlayedSounds();
    // Qt emits activated() for a user's choice but not for setCurrentIndex(), so the test emits
    // the signal itself to stand for a pick from the menu.
    section.sortMenu()->activated(3);
    EXPECT_EQ(model().selectedSort(), SortOption::numTimesOpened);
    EXPECT_EQ(section.sortMenu()->toolTip(), "Sort by Times opened");
    EXPECT_TRUE(sounds().empty());
    runUntilIdle();
    section.resize(760, 500);
    section.show();
    runUntilIdle();
    // The section is first shown just above, after the sort was changed, so the card is looked for
    // only now. The check for null stops the test before the next line would use a missing card.
    ASSERT_NE(section.listView()->cardAt(0), nullptr);
    EXPECT_EQ(section.listView()->cardAt(0)->descriptionText(),
              QString::fromUtf8("Opened \u00D71"));
}

TEST_F(SavedWorkspacesSectionTest, TagFilterChipsToggleTheFilter) {
    saveWorkspace("A", {"solo", "shared"});
    saveWorkspace("B", {"shared"});
    SavedWorkspacesSection section({});
    section.resize(760, 600);
    section.show();
    runUntilIdle();
    TagLeaderboardView* filter = section.tagFilter();
    ASSERT_NE(filter, nullptr);
    ASSERT_EQ(filter->chips().size(), 2u);
    // The chips come with the most used tag first: "shared" is on two workspaces and "solo" on
    // one, although "solo" is named first in A.
    FilterTagChip* shared = filter->chips()[0];
    FilterTagChip* solo = filter->chips()[1];
    EXPECT_EQ(shared->tag(), "shared");
    EXPECT_EQ(shared->toolTip(), "Filter by 'shared' (2 workspaces)");
    EXPECT_EQ(solo->toolTip(), "Filter by 'solo' (1 workspace)");

    // Only A carries "solo", so the count falls from 2 to 1. The same chip pointer is used after
    // each click, which means that filtering must update the chips in place and not replace them.
    solo->click();
    runUntilIdle();
    EXPECT_TRUE(solo->isSelected());
    EXPECT_EQ(solo->toolTip(), "Click to deselect 'solo'");
    EXPECT_EQ(section.countText(), "(1)");
    screenshot(section, "workspaces-saved-section-tag-filter");
    // A click on the selected chip takes the filter away again, and the tooltip returns to its
    // form with the count.
    solo->click();
    runUntilIdle();
    EXPECT_EQ(solo->toolTip(), "Filter by 'solo' (1 workspace)");
    EXPECT_EQ(section.countText(), "(2)");
    EXPECT_TRUE(sounds().empty());
}

TEST_F(SavedWorkspacesSectionTest, CardsAreMadeAsTheyScrollIntoViewAndRebuiltOnANewTrigger) {
    // Sixty cards are far more than an area of 800 by 600 can show, so a list that made them all
    // at once would fail the upper bound below.
    for (int i = 0; i < 60; ++i) {
        saveWorkspace("Workspace " + std::to_string(i));
    }
    QScrollArea area;
    area.setWidgetResizable(true);
    // Made with new because QScrollArea::setWidget() takes ownership; a section on the stack would
    // be deleted twice.
    auto* section = new SavedWorkspacesSection({});
    area.setWidget(section);
    area.resize(800, 600);
    area.show();
    runUntilIdle();
    SavedWorkspaceListView* list = section->listView();
    // workspaceCount() counts the records in the list, cards() only the widgets made for them so
    // far.
    ASSERT_EQ(list->workspaceCount(), 60u);
    const size_t made = list->cards().size();
    EXPECT_GT(made, 0u);
    EXPECT_LT(made, 60u) << "only the cards near the visible part are made";
    // cardAt() answers null for a valid index whose card has not been made, so callers have to
    // check it.
    EXPECT_EQ(list->cardAt(59), nullptr);

    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    runUntilIdle();
    EXPECT_NE(list->cardAt(59), nullptr);

    // Same identities: the same cards. A new refresh trigger: every card anew.
    WorkspaceCardView* first = list->cardAt(0);
    // A refresh with the same records and the same trigger leaves the identities alone, so the
    // existing widget is kept and not built anew.
    section->refresh();
    EXPECT_EQ(list->cardAt(0), first);
    // The weak pointer turns null when the card is destroyed. Comparing addresses would prove
    // nothing, since a new card may be given the address of the old one.
    const QPointer<WorkspaceCardView> old(first);
    model().setWorkspaceListRefreshTrigger(QUuid::createUuid());
    runUntilIdle();
    // Deferred deletions are sent explicitly, because event processing outside a running event
    // loop can leave them waiting and the old card would still be there.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    // The identity is the workspace id, a dash and the trigger in upper case without braces. A new
    // trigger thus changes the identity of every card, even when the records stay the same.
    EXPECT_EQ(SavedWorkspaceListView::cardIdentity("abc",
                                                   QUuid("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}")),
              "abc-6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
}

// Where the window system sends a key: to the focused widget.
void pressOnFocus(Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key);
}

// Builds records without saving them. Each has its own id, as card identity is made from it, and a
// name that holds its index, so that a test can tell from a card which position it belongs to.
std::vector<WorkspaceData> records(int count) {
    std::vector<WorkspaceData> list;
    for (int i = 0; i < count; ++i) {
        WorkspaceData w;
        w.id = "key-" + std::to_string(i);
        w.name = QString("Workspace %1").arg(i);
        list.push_back(std::move(w));
    }
    return list;
}

// The grid is one stop of the Tab chain; the arrows move the focus through it as it is laid out
// (three to a row, the last row shorter), Home and End to its ends.
TEST_F(SavedWorkspacesSectionTest, TheArrowsMoveTheFocusThroughTheGrid) {
    // Seven records at three to a row start rows at 0, 3 and 6, which leaves card 6 alone in the
    // last row.
    model().setWorkspaces(records(7));
    SavedWorkspacesSection section({});
    section.resize(760, 900);
    section.show();
    runUntilIdle();
    // QApplication::focusWidget() looks in the active window, so the section is made active here
    // and the result does not hang on the window system.
    QApplication::setActiveWindow(&section);
    SavedWorkspaceListView* grid = section.listView();
    // Gives the position of the card that is this widget, or -1 when the focus is elsewhere. The
    // first half of the test keeps a null widget from matching an index whose card is not made.
    const auto indexOf = [grid](const QWidget* widget) {
        for (size_t i = 0; i < grid->workspaceCount(); ++i) {
            if (grid->cardAt(i) && grid->cardAt(i) == widget) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    // Lists the cards that Tab can stop at. Exactly one is expected at any time, which is what
    // makes the grid a single stop.
    const auto tabStops = [grid] {
        std::vector<size_t> stops;
        for (size_t i = 0; i < grid->workspaceCount(); ++i) {
            if (grid->cardAt(i) && (grid->cardAt(i)->focusPolicy() & Qt::TabFocus)) {
                stops.push_back(i);
            }
        }
        return stops;
    };
    for (size_t i = 0; i < grid->workspaceCount(); ++i) {
        ASSERT_NE(grid->cardAt(i), nullptr);
        EXPECT_EQ(grid->cardAt(i)->accessibleName(), QString("Workspace %1").arg(i));
    }
    EXPECT_EQ(tabStops(), std::vector<size_t>{0});
    grid->cardAt(0)->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(indexOf(QApplication::focusWidget()), 0);

    // The steps build on each other. Left and Up at card 0 stay put, while Right runs on from 2 to
    // 3 in the next row. Down from 4 would be 7, which does not exist, so it goes to the last
    // card, 6. Up from there gives 6 - 3 = 3 and not 4: the column left behind is not remembered.
    const std::vector<std::pair<Qt::Key, int>> steps = {
        {Qt::Key_Left, 0},  {Qt::Key_Up, 0},    {Qt::Key_Right, 1}, {Qt::Key_Right, 2},
        {Qt::Key_Right, 3}, {Qt::Key_Down, 6},  {Qt::Key_Down, 6},  {Qt::Key_Right, 6},
        {Qt::Key_Up, 3},    {Qt::Key_Right, 4}, {Qt::Key_Down, 6},  {Qt::Key_Up, 3},
        {Qt::Key_Up, 0},    {Qt::Key_End, 6},   {Qt::Key_Home, 0},  {Qt::Key_Down, 3},
    };
    for (size_t n = 0; n < steps.size(); ++n) {
        SCOPED_TRACE(::testing::Message() << "step " << n);
        pressOnFocus(steps[n].first);
        EXPECT_EQ(indexOf(QApplication::focusWidget()), steps[n].second);
        // The Tab stop moves along with the focus, so leaving the grid and coming back by Tab
        // lands on the card last used.
        EXPECT_EQ(tabStops(), std::vector<size_t>{static_cast<size_t>(steps[n].second)});
    }
    screenshot(section, "workspaces-saved-section-keyboard-focus");
}

// A card the arrows reach beyond the cards made is made and scrolled into view.
TEST_F(SavedWorkspacesSectionTest, TheFocusBringsItsCardIntoView) {
    model().setWorkspaces(records(60));
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* section = new SavedWorkspacesSection({});
    area.setWidget(section);
    area.resize(800, 300);
    area.show();
    runUntilIdle();
    QApplication::setActiveWindow(&area);
    SavedWorkspaceListView* grid = section->listView();
    // The test means something only if the last card does not exist before End is pressed.
    ASSERT_EQ(grid->cardAt(59), nullptr);
    grid->cardAt(0)->setFocus(Qt::TabFocusReason);
    pressOnFocus(Qt::Key_End);
    runUntilIdle();
    // Maps the card into the coordinates of the viewport and asks for its whole rectangle inside,
    // so a card that is only partly in view fails.
    const auto expectShown = [&area](const WorkspaceCardView* card) {
        const QRect shown(card->mapTo(area.viewport(), QPoint(0, 0)), card->size());
        EXPECT_TRUE(area.viewport()->rect().contains(shown))
            << shown.y() << " in " << area.viewport()->height();
    };
    WorkspaceCardView* last = grid->cardAt(59);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), last);
    expectShown(last);
    pressOnFocus(Qt::Key_Home);
    runUntilIdle();
    // Card 0 is asked for again and not kept from before, since a card scrolled far away may have
    // been dropped and replaced.
    ASSERT_NE(grid->cardAt(0), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), grid->cardAt(0));
    expectShown(grid->cardAt(0));
}

// The tag filter and the sort direction are in the Tab chain and take Space and Return.
TEST_F(SavedWorkspacesSectionTest, TheKeyboardFiltersByTagAndFlipsTheSort) {
    saveWorkspace("A", {"solo", "shared"});
    saveWorkspace("B", {"shared"});
    SavedWorkspacesSection section({});
    section.resize(760, 600);
    section.show();
    runUntilIdle();
    QApplication::setActiveWindow(&section);
    ASSERT_NE(section.tagFilter(), nullptr);
    // "solo" is on one workspace and "shared" on two, so it is the second chip.
    FilterTagChip* solo = section.tagFilter()->chips()[1];
    ASSERT_EQ(solo->tag(), "solo");
    EXPECT_EQ(solo->accessibleName(), "solo");
    EXPECT_TRUE(solo->focusPolicy() & Qt::TabFocus);
    solo->setFocus(Qt::TabFocusReason);
    pressOnFocus(Qt::Key_Return);
    runUntilIdle();
    EXPECT_TRUE(solo->isSelected());
    EXPECT_EQ(section.countText(), "(1)");
    // Space goes to whatever has the focus now, so this also needs the chip to keep the focus
    // while the filter changes the list.
    pressOnFocus(Qt::Key_Space);
    runUntilIdle();
    EXPECT_FALSE(solo->isSelected());
    EXPECT_EQ(section.countText(), "(2)");

    QPushButton* direction = section.directionButton();
    // The button shows only a symbol, so its accessible name carries the direction in force and
    // has to change with each press.
    EXPECT_EQ(direction->accessibleName(), "Sort descending");
    EXPECT_TRUE(direction->focusPolicy() & Qt::TabFocus);
    direction->setFocus(Qt::TabFocusReason);
    pressOnFocus(Qt::Key_Return);
    // Read without running the event queue: the model takes the new direction during the key press
    // itself.
    EXPECT_TRUE(model().sortAscending());
    EXPECT_EQ(direction->accessibleName(), "Sort ascending");
    pressOnFocus(Qt::Key_Space);
    EXPECT_FALSE(model().sortAscending());
}

// Searches only the cards that exist, so null can also mean that the workspace is filtered out or
// its card is not made yet. Of several with one name, the first in the order of cards() is
// returned.
WorkspaceCardView* savedCardNamed(SavedWorkspaceListView* list, const QString& name) {
    for (const auto& [identity, card] : list->cards()) {
        if (card->workspace().name == name) {
            return card;
        }
    }
    return nullptr;
}

TEST_F(SavedWorkspacesSectionTest, AHoveredCardCastsItsShadowOnTheGrid) {
    saveWorkspace("Research");
    saveWorkspace("Music");
    SavedWorkspacesSection section({});
    section.resize(760, 600);
    section.show();
    runUntilIdle();
    SavedWorkspaceListView* list = section.listView();
    WorkspaceCardView* music = savedCardNamed(list, "Music");
    WorkspaceCardView* research = savedCardNamed(list, "Research");
    ASSERT_NE(music, nullptr);
    ASSERT_NE(research, nullptr);
    // The two cards must share a row, or the point sampled below would not lie in a gap between
    // columns.
    ASSERT_EQ(music->y(), research->y());

    // Beside the card, in the gap between the columns.
    const QPoint beside(music->geometry().right() + 4, music->geometry().center().y());
    // Grabs the list and not the card, as the shadow falls outside the card's own rectangle. This
    // first sample is the background to compare with.
    const QColor plain = list->grab().toImage().pixelColor(beside);
    music->setHovering(true);
    // Lets the hover animation run to its end; the posted events are then delivered before the
    // next picture is taken.
    advance(0.2);
    QCoreApplication::sendPostedEvents();
    const QColor shaded = list->grab().toImage().pixelColor(beside);
    // The pixel has to be darker by more than 3 steps, so a rounding difference does not pass for
    // a shadow: from 240 it must fall below 237.
    EXPECT_LT(shaded.lightness(), plain.lightness() - 3)
        << shaded.name().toStdString() << " " << plain.name().toStdString();

    music->setHovering(false);
    advance(0.2);
    QCoreApplication::sendPostedEvents();
    // Once the hover ends, the very same colour must return, with no trace of the shadow left on
    // the list.
    EXPECT_EQ(list->grab().toImage().pixelColor(beside), plain);
}

TEST_F(SavedWorkspacesSectionTest, CardsScrolledFarBehindGoUnlessTheyHoldState) {
    std::vector<WorkspaceData> list;
    for (int i = 0; i < 150; ++i) {
        WorkspaceData w;
        w.id = "far-" + std::to_string(i);
        w.name = QString("Workspace %1").arg(i);
        list.push_back(std::move(w));
    }
    model().setWorkspaces(std::move(list));
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* section = new SavedWorkspacesSection({});
    area.setWidget(section);
    area.resize(800, 300);
    area.show();
    runUntilIdle();
    SavedWorkspaceListView* grid = section->listView();
    // Weak pointers, since either card may be destroyed while the list scrolls. Both start in the
    // first row and differ only in the alert opened next.
    const QPointer<WorkspaceCardView> withAlert(grid->cardAt(0));
    const QPointer<WorkspaceCardView> atRest(grid->cardAt(1));
    ASSERT_TRUE(withAlert && atRest);
    withAlert->showDeleteConfirmation();

    // Down to the end a little at a time, as a wheel does: every row is met on the way.
    QScrollBar* bar = area.verticalScrollBar();
    // The maximum is read again on each pass, as it may change while the list lays itself out.
    // Steps of 150 are half the height of the area, so no row is jumped over.
    for (int value = 0; value <= bar->maximum(); value += 150) {
        bar->setValue(value);
        runUntilIdle();
    }
    // The loop can stop short of the end: with a maximum of 1000 its last value would be 900.
    bar->setValue(bar->maximum());
    runUntilIdle();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(grid->cardAt(149), nullptr);
    EXPECT_LT(grid->cards().size(), 100u) << "the cards met on the way are not all kept";
    EXPECT_TRUE(atRest.isNull());
    ASSERT_TRUE(withAlert) << "a card with its alert open keeps it";
    EXPECT_EQ(grid->cardAt(0), withAlert.data());
    EXPECT_NE(withAlert->deleteConfirmation(), nullptr);

    // Back at the top a card stands where the dropped one was, as a fresh one.
    bar->setValue(0);
    runUntilIdle();
    WorkspaceCardView* again = grid->cardAt(1);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(again->workspace().name, "Workspace 1");
    // At three to a row card 4 lies straight below card 1, so the new card must sit one card
    // height and the gap of 12 above it, in the same column and of the same size.
    EXPECT_EQ(again->geometry(), grid->cardAt(4)->geometry().translated(0, -again->height() - 12));
}

TEST_F(SavedWorkspacesSectionTest, ACardASearchHidesReturnsAsAFreshOneWould) {
    saveWorkspace("Research");
    saveWorkspace("Music");
    SavedWorkspacesSection section({});
    section.resize(760, 600);
    section.show();
    runUntilIdle();
    SavedWorkspaceListView* list = section.listView();
    const QPointer<WorkspaceCardView> music(savedCardNamed(list, "Music"));
    const QPointer<WorkspaceCardView> research(savedCardNamed(list, "Research"));
    ASSERT_TRUE(music && research);
    // The two cards get different kinds of state: a hover, which can simply be reset, and an open
    // alert, which costs the card its place.
    music->setHovering(true);
    research->showDeleteConfirmation();

    typeSearch(section, "zzzz");
    advance(0.3);
    runUntilIdle();
    // A hidden card is no longer listed in cards(), even when the widget itself is kept for later
    // use.
    EXPECT_TRUE(list->cards().empty());
    // An empty text types nothing, so this only clears the search; the full list still waits for
    // the delay.
    typeSearch(section, "");
    advance(0.3);
    runUntilIdle();
    // Without this the card with the alert could still be waiting for its deletion, and the weak
    // pointer to it would not be null yet.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // At rest: the same card, shown again, its hover gone as a new card's would be.
    ASSERT_TRUE(music);
    EXPECT_EQ(savedCardNamed(list, "Music"), music.data());
    EXPECT_TRUE(music->isVisible());
    EXPECT_FALSE(music->isHovering());
    // With its alert open it went with its state; a new card stands in its place.
    EXPECT_TRUE(research.isNull());
    WorkspaceCardView* fresh = savedCardNamed(list, "Research");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->deleteConfirmation(), nullptr);
    EXPECT_TRUE(fresh->isVisible());
}

} // namespace
} // namespace quorvane::workspaces_screen
