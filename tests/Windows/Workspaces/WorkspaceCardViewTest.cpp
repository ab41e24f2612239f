// The workspace card: its description per sort order, tags, screenshot choice, hover and
// opening states, context menu, delete alert and info popover.

#include "Windows/Workspaces/WorkspaceCardView.h"
#include "Components/WorkspaceThumbnailView.h"
#include "Windows/Workspaces/WorkspacesScreenTest.h"
#include "platform/Dispatch.h"

#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTextLayout>

#include <functional>

namespace quorvane::workspaces_screen {
namespace {

// Works in seconds and converts to milliseconds at the end, so parts of a minute count: 0.5 gives
// a moment 30 s back. A negative number gives a moment still to come, as -10 does for ten minutes
// ahead.
QDateTime minutesAgo(double minutes) {
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>((platform::dispatch::now() - minutes * 60) * 1000));
}

// The dates stay empty and the count of openings is 0, which the card reads as never opened, saved
// or created. Tests set the fields they need afterwards.
WorkspaceData record(std::string id, QString name, QStringList tags = {}) {
    return WorkspaceData(std::move(id), std::move(name), std::move(tags), 0, std::nullopt,
                         std::nullopt, std::nullopt, {});
}

class WorkspaceCardTest : public WorkspacesScreenTest {
protected:
    // Flattens the menu into pairs of text and enabled state, with "---" for a separator, so that
    // one comparison covers the entries, their order and their states.
    static std::vector<std::pair<QString, bool>> menuEntries(QMenu& menu) {
        std::vector<std::pair<QString, bool>> out;
        for (QAction* action : menu.actions()) {
            out.emplace_back(action->isSeparator() ? QStringLiteral("---") : action->text(),
                             action->isEnabled());
        }
        return out;
    }
    // Answers the first action with exactly this text, dots included, or null. The tests trigger
    // the result directly, so a text here must match the menu's to the letter.
    static QAction* entry(QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }
};

TEST_F(WorkspaceCardTest, DescriptionFollowsTheSortOrder) {
    struct Case {
        SortOption sort;
        // No value means the event never happened, which gives an empty description for the date
        // orders.
        std::optional<double> minutes;
        int64_t opened;
        QString text;
    };
    // The pairs sit on either side of each change of unit, and parts of a unit are dropped: 119
    // minutes are 1h, not 2h, and 1439 are 23h, while 1440 minutes make 1d. Under a minute, or in
    // the future, reads "just now". The count of openings has a text even at 0.
    const std::vector<Case> cases = {
        {SortOption::lastOpened, 59, 0, "Opened 59m ago"},
        {SortOption::lastOpened, 60, 0, "Opened 1h ago"},
        {SortOption::lastOpened, 119, 0, "Opened 1h ago"},
        {SortOption::lastOpened, 1439, 0, "Opened 23h ago"},
        {SortOption::lastOpened, 1440, 0, "Opened 1d ago"},
        {SortOption::lastOpened, 0.5, 0, "Opened just now"},
        {SortOption::lastOpened, -10, 0, "Opened just now"},
        {SortOption::lastOpened, std::nullopt, 0, ""},
        {SortOption::lastSaved, 5, 0, "Saved 5m ago"},
        {SortOption::lastSaved, std::nullopt, 0, ""},
        {SortOption::dateCreated, 3 * 1440, 0, "Created 3d ago"},
        {SortOption::numTimesOpened, std::nullopt, 3, QString::fromUtf8("Opened \u00D73")},
        {SortOption::numTimesOpened, std::nullopt, 0, QString::fromUtf8("Opened \u00D70")},
    };
    for (const auto& c : cases) {
        WorkspaceData w = record("id", "W");
        w.numTimesOpened = c.opened;
        std::optional<QDateTime> date;
        if (c.minutes) {
            date = minutesAgo(*c.minutes);
        }
        // All three dates get the same moment, so the sort order alone decides whether the text
        // says Opened, Saved or Created.
        w.lastOpened = w.lastSaved = w.dateCreated = date;
        EXPECT_EQ(WorkspaceCardView::description(w, c.sort), c.text) << c.text.toStdString();
    }
}

TEST_F(WorkspaceCardTest, ShowsTwoTagsAndTheRestAsACount) {
    WorkspaceData five = record("a", "Five", {"one", "two", "three", "four", "five"});
    five.lastOpened = minutesAgo(5);
    WorkspaceCardView card(five, {});
    EXPECT_EQ(card.shownTags(), (QStringList{"one", "two"}));
    // Five tags less the two shown leave 3. The tooltip still lists all five, the shown ones
    // included.
    EXPECT_EQ(card.moreTagsText(), "+3");
    EXPECT_EQ(card.moreTagsToolTip(), "one, two, three, four, five");
    EXPECT_EQ(card.descriptionText(), "Opened 5m ago");
    EXPECT_TRUE(card.showsBullet()) << "between the description and the tags";
    screenshot(card, "workspaces-card", QSize(260, WorkspaceCardView::heightForCardWidth(260)));

    // Never saved, sorted by last saved: no description and no bullet before the tags.
    model().setSelectedSort(SortOption::lastSaved);
    // The card is built after the sort order changed and takes up the new one at once. Its single
    // tag is within the two that fit, so the count stays empty.
    WorkspaceCardView unsaved(record("b", "Unsaved", {"x"}), {});
    EXPECT_EQ(unsaved.descriptionText(), "");
    EXPECT_FALSE(unsaved.showsBullet());
    EXPECT_EQ(unsaved.shownTags(), QStringList{"x"});
    EXPECT_EQ(unsaved.moreTagsText(), "");

    // A description without tags has nothing to set apart.
    WorkspaceData untagged = record("c", "Untagged");
    untagged.lastSaved = minutesAgo(5);
    WorkspaceCardView plain(untagged, {});
    EXPECT_EQ(plain.descriptionText(), "Saved 5m ago");
    EXPECT_FALSE(plain.showsBullet());

    // The sort order changes under a card: the bullet follows its description.
    model().setSelectedSort(SortOption::lastOpened);
    // The card is told to read the sort order again. This record has no date of opening, so the
    // text stays empty and its tag alone brings no bullet.
    unsaved.refreshDescription();
    EXPECT_FALSE(unsaved.showsBullet()) << "never opened either";
    model().setSelectedSort(SortOption::numTimesOpened);
    unsaved.refreshDescription();
    // A count of 0 is still a description, so now there is text on both sides and the bullet
    // appears.
    EXPECT_EQ(unsaved.descriptionText(), QString::fromUtf8("Opened \u00D70"));
    EXPECT_TRUE(unsaved.showsBullet());
}

TEST_F(WorkspaceCardTest, TheCurrentWorkspaceWithoutItsOwnScreenshotShowsTheLiveOne) {
    // Saving makes this workspace the current one, which the live screenshot depends on. The bytes
    // need not be a real picture, since only equality is compared here.
    const std::string id = saveWorkspace("Live");
    const qvncore::Screenshot live = qvncore::Screenshot::fromEncoded({1, 2, 3});
    WorkspaceCardView current(record(id, "Live"), live);
    EXPECT_EQ(current.screenshotToDisplay(), live);

    WorkspaceData withOwn = record(id, "Live");
    withOwn.screenshot = qvncore::Screenshot::fromEncoded({9, 9});
    // A screenshot of its own comes before the live one, even for the current workspace.
    EXPECT_EQ(WorkspaceCardView(withOwn, live).screenshotToDisplay(), withOwn.screenshot);
    // The live screenshot shows the current workspace only, so a card with another id gets an
    // empty one and not somebody else's desktop.
    EXPECT_EQ(WorkspaceCardView(record("other", "Other"), live).screenshotToDisplay(),
              qvncore::Screenshot());
}

// A grid of a thousand cards must not hold a thousand decoded screenshots (about 2 MB each).
TEST_F(WorkspaceCardTest, ACardKeepsOnlyItsPictureOnceItIsMade) {
    // At 4 bytes a pixel this is 960 x 540 x 4 = 2,073,600 bytes, the 2 MB named above. One flat
    // colour lets the check at the end hold whatever the scaling.
    QImage image(960, 540, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer must be open for writing before the image is saved into it. PNG loses nothing, so
    // the colour comes back exactly.
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    WorkspaceData withShot = record("shot", "Shot");
    withShot.screenshot =
        qvncore::Screenshot::fromEncoded(std::vector<unsigned char>(bytes.begin(), bytes.end()));

    WorkspaceCardView card(withShot, qvncore::Screenshot());
    // The card gets its size and is shown before the queued work runs, so the checks below meet a
    // finished picture made for a real size.
    card.resize(320, WorkspaceCardView::heightForCardWidth(320));
    card.show();
    runUntilIdle();
    WorkspaceThumbnailView* thumbnail = card.thumbnail();
    EXPECT_EQ(thumbnail->content(), WorkspaceThumbnailView::Content::image);
    EXPECT_TRUE(thumbnail->hasPicture());
    EXPECT_FALSE(thumbnail->thumbnailImage()) << "the full image went once the picture was made";
    const QImage shown = card.grab().toImage();
    // The thumbnail's centre is translated into the card's coordinates because the grab is of the
    // whole card. The right colour there shows that the picture still paints without the full
    // image.
    const QPoint centre = thumbnail->mapTo(&card, thumbnail->rect().center());
    EXPECT_EQ(shown.pixelColor(centre), QColor(40, 90, 160));
}

TEST_F(WorkspaceCardTest, AClickOpensOnceWithTheOpeningStateAndTheSoundAfterSuccess) {
    const std::string first = saveWorkspace("First");
    // Saving a second workspace makes it the current one, so opening the first is a real change
    // that the check on the current workspace can see.
    saveWorkspace("Second");
    WorkspaceCardView card(*std::find_if(model().workspaces().begin(), model().workspaces().end(),
                                         [&](const WorkspaceData& w) { return w.id == first; }),
                           {});
    card.resize(260, WorkspaceCardView::heightForCardWidth(260));
    card.show();
    card.setHovering(true);
    EXPECT_TRUE(card.isHovering());

    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_TRUE(card.isOpening());
    EXPECT_TRUE(card.showsOpeningOverlay());
    // While the open runs, the mouse passes through the card, so a person's clicks do not reach it
    // at all.
    EXPECT_TRUE(card.testAttribute(Qt::WA_TransparentForMouseEvents));
    screenshot(card, "workspaces-card-opening");
    // A second click and hover changes while opening are ignored.
    card.click();
    // These direct calls go round the mouse attribute and test the card's own guards: hovering
    // stays true although false was asked for.
    card.setHovering(false);
    EXPECT_TRUE(card.isHovering());

    runUntilIdle();
    EXPECT_FALSE(card.isOpening());
    EXPECT_FALSE(card.showsOpeningOverlay());
    EXPECT_EQ(WorkspaceManager::currentWorkspace().id, first);
    const auto played = sounds();
    // Exactly one sound for the two clicks shows that the second started no open of its own.
    // Counting leaves room for other sounds in the list.
    EXPECT_EQ(std::count(played.begin(), played.end(), workspaceSound(29)), 1);
}

// The focused card opens with Return or Space, as a click would, and shows its menu with the
// menu key (which the window system hands to the focused widget as a context-menu event from
// the keyboard) or Shift+F10, over the card whatever the pointer's place.
TEST_F(WorkspaceCardTest, TheKeyboardOpensTheFocusedCardAndShowsItsMenu) {
    const std::string first = saveWorkspace("First");
    const std::string second = saveWorkspace("Second");
    // The record is made by hand to give it tags and a date, but it keeps the saved id, so that
    // opening it still finds the workspace in the store.
    WorkspaceData firstRecord = record(first, "First", {"a", "b"});
    firstRecord.lastOpened = minutesAgo(5);
    WorkspaceCardView card(firstRecord, {});
    EXPECT_EQ(card.accessibleName(), "First");
    EXPECT_EQ(card.accessibleDescription(), "Opened 5m ago; Tags: a, b");
    card.resize(260, WorkspaceCardView::heightForCardWidth(260));
    card.show();
    // A widget only takes the keyboard focus in an active window. The assertion matters because
    // every key below goes to whatever widget has the focus.
    QApplication::setActiveWindow(&card);
    card.setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), &card);

    // Collects the menus that are on screen. A closed menu may still exist until its deletion is
    // delivered, so being visible is part of the test.
    const auto openMenus = [] {
        std::vector<QMenu*> menus;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible()) {
                menus.push_back(menu);
            }
        }
        return menus;
    };
    struct MenuCase {
        const char* how;
        std::function<void()> ask;
    };
    const std::vector<MenuCase> menuCases = {
        {"menu key",
         [&card] {
             // The event names a point on the card's top edge, while the check below wants the
             // menu to cover the card's centre.
             const QPoint at(card.width() / 2, 0);
             QContextMenuEvent event(QContextMenuEvent::Keyboard, at, card.mapToGlobal(at));
             QApplication::sendEvent(QApplication::focusWidget(), &event);
         }},
        {"Shift+F10",
         [] {
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);
         }},
    };
    for (const MenuCase& c : menuCases) {
        SCOPED_TRACE(c.how);
        c.ask();
        const auto menus = openMenus();
        // Stops here when there is no menu, since front() on an empty list is undefined.
        ASSERT_EQ(menus.size(), 1u);
        EXPECT_EQ(menus.front()->actions().front()->text(), "Load Workspace");
        EXPECT_TRUE(menus.front()->geometry().contains(card.mapToGlobal(card.rect().center())));
        menus.front()->close();
        // Deferred deletions are delivered by hand, so that the closed menu is gone before the
        // next case. The focus is then put back, as the next key goes to the focused widget.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        card.setFocus(Qt::OtherFocusReason);
    }

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        // Each round first makes the other workspace current, or the second key would find the
        // first one already open. The sounds are cleared after that, so the exact comparison below
        // sees only what the key caused.
        WorkspaceManager::openSavedWorkspace(second);
        AudioPlayer::clearPlayedSounds();
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_TRUE(card.isOpening()) << key;
        runUntilIdle();
        EXPECT_EQ(WorkspaceManager::currentWorkspace().id, first) << key;
        EXPECT_EQ(sounds(), std::vector{workspaceSound(29)}) << key;
    }
}

// The hovered look comes and goes over 0.15 s. The opening look (the card at 0.8, the darker
// layer) comes over 0.15 s and, once the open has finished, goes back to the look before over
// 0.2 s.
TEST_F(WorkspaceCardTest, TheHoverAndTheOpeningLooksAreAnimated) {
    const std::string first = saveWorkspace("First");
    saveWorkspace("Second");
    WorkspaceCardView card(record(first, "First"), {});
    card.resize(260, WorkspaceCardView::heightForCardWidth(260));
    card.show();
    // Both ends are excluded on purpose: a look that jumps instead of moving would be at exactly 0
    // or 1 and fail.
    const auto between = [](double value) {
        return value > 0.0 && value < 1.0;
    };

    card.setHovering(true);
    // Half of the 0.15 s, so the value must be on its way. The next step brings the total to 0.155
    // s, just past the end, where it must be exactly 1.
    advance(0.075);
    EXPECT_TRUE(between(card.hoverAmount())) << card.hoverAmount();
    EXPECT_TRUE(card.castsShadow());
    advance(0.08);
    EXPECT_EQ(card.hoverAmount(), 1.0);
    card.setHovering(false);
    advance(0.075);
    EXPECT_TRUE(between(card.hoverAmount())) << card.hoverAmount();
    advance(0.08);
    EXPECT_EQ(card.hoverAmount(), 0.0);
    EXPECT_FALSE(card.castsShadow());

    // The store is held by another program, so the open waits for its next attempt.
    card.setHovering(true);
    // Longer than the 0.15 s the hover takes, so the hovered look is complete before the click and
    // can be checked for again at the end.
    advance(0.2);
    // The lock must be held before the click. Otherwise the open could finish at once and the
    // opening look would never be seen at its full strength.
    sqlite3* other = lockDatabase();
    card.click();
    runUntilIdle();
    // Time counts from the click here: 0.075 s is halfway through the look, and 0.08 s more makes
    // 0.155 s, with the open still waiting for the store.
    advance(0.075);
    EXPECT_TRUE(card.isOpening());
    EXPECT_TRUE(between(card.openingAmount())) << card.openingAmount();
    advance(0.08);
    EXPECT_EQ(card.openingAmount(), 1.0);
    EXPECT_DOUBLE_EQ(card.cardOpacity(), 0.8);
    screenshot(card, "workspaces-card-opening-dimmed");
    // The store is released at 0.155 s, in time for the attempt at 0.25 s.
    unlock(other);
    // The next attempt at 0.25 s opens it; the opening look then goes over 0.2 s.
    advance(0.1);
    // The clock is now at 0.255 s, just past that attempt. The assertion stops the test if the
    // open is not done, as the steps below are timed from its end.
    ASSERT_FALSE(card.isOpening());
    EXPECT_EQ(WorkspaceManager::currentWorkspace().id, first);
    // At 0.345 s the look is about halfway back. The last step reaches 0.465 s, past the end at
    // about 0.455 s, so the values must have settled exactly.
    advance(0.09);
    EXPECT_TRUE(between(card.openingAmount())) << card.openingAmount();
    EXPECT_GT(card.cardOpacity(), 0.8);
    EXPECT_LT(card.cardOpacity(), 1.0);
    advance(0.12);
    EXPECT_EQ(card.openingAmount(), 0.0);
    EXPECT_EQ(card.cardOpacity(), 1.0);
    // At rest the card has no graphics effect left on it, not merely one at full opacity.
    EXPECT_EQ(card.graphicsEffect(), nullptr);
    EXPECT_EQ(card.hoverAmount(), 1.0) << "back to the hovered look it had before";
}

TEST_F(WorkspaceCardTest, AFailedOpenPlaysNoSound) {
    saveWorkspace("Kept");
    // The id is not in the store, so the open must fail. The card itself is built without trouble
    // from a record that was never saved.
    WorkspaceCardView card(record("no-such-workspace", "Gone"), {});
    card.click();
    runUntilIdle();
    EXPECT_FALSE(card.isOpening());
    const auto played = sounds();
    EXPECT_EQ(std::count(played.begin(), played.end(), workspaceSound(29)), 0);
    closeAlerts();
}

TEST_F(WorkspaceCardTest, ContextMenuEntriesAndTheirEnabledStates) {
    const std::string other = saveWorkspace("Other");
    // Saved last, so this is the current workspace and the other is not; the two menus differ by
    // that alone.
    const std::string current = saveWorkspace("Current");
    const std::vector<std::pair<QString, bool>> expected = {
        {"Load Workspace", true}, {"---", true}, {"Edit...", true},  {"Info", true}, {"---", true},
        {"Copy Name", true},      {"---", true}, {"Delete...", true}};

    WorkspaceCardView otherCard(record(other, "Other"), {});
    // The caller owns the menu that is built, hence the unique_ptr. It is not shown, so its
    // actions can be triggered without a popup.
    std::unique_ptr<QMenu> menu(otherCard.buildContextMenu());
    EXPECT_EQ(menuEntries(*menu), expected);

    WorkspaceCardView currentCard(record(current, "Current"), {});
    std::unique_ptr<QMenu> currentMenu(currentCard.buildContextMenu());
    auto disabledEdit = expected;
    // Index 2 is "Edit...", after "Load Workspace" and the first separator. It is the one entry
    // that the current workspace changes.
    disabledEdit[2].second = false;
    EXPECT_EQ(menuEntries(*currentMenu), disabledEdit);

    // Edit... hands the workspace to the model, which presents the edit sheet.
    entry(*menu, "Edit...")->trigger();
    ASSERT_TRUE(model().editingWorkspace().has_value());
    EXPECT_EQ(model().editingWorkspace()->id, other);
    EXPECT_TRUE(model().isEditWorkspaceDialogActive());

    // A known text goes in first, so that a name left on the clipboard from before cannot pass for
    // a copy.
    QApplication::clipboard()->setText("before");
    entry(*menu, "Copy Name")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Other");

    entry(*menu, "Load Workspace")->trigger();
    // The load finishes in queued work, so the current workspace is only checked once that has
    // run.
    runUntilIdle();
    EXPECT_EQ(WorkspaceManager::currentWorkspace().id, other);
    // Loading from the menu has no sound of its own.
    const auto played = sounds();
    EXPECT_EQ(std::count(played.begin(), played.end(), workspaceSound(29)), 0);
}

TEST_F(WorkspaceCardTest, DeleteAsksFirstAndCancelChangesNothing) {
    const std::string id = saveWorkspace("Doomed");
    // With another workspace current, the one to delete is not open, and the alert has only the
    // plain question. The open one gets a second paragraph, tested further down.
    saveWorkspace("Current");
    WorkspaceCardView card(record(id, "Doomed"), {});
    card.show();
    card.showDeleteConfirmation();
    QMessageBox* alert = card.deleteConfirmation();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Delete Workspace?");
    EXPECT_EQ(alert->informativeText(),
              "Are you sure you want to delete 'Doomed'? This action cannot be undone.");
    screenshot(*alert, "workspaces-delete-alert");

    alertButton(alert, "Cancel")->click();
    runUntilIdle();
    EXPECT_EQ(model().workspaces().size(), 2u);
    EXPECT_TRUE(sounds().empty());

    // The alert is asked for again and fetched anew, since the pointer from the cancelled one may
    // no longer be valid. Of the two workspaces one is then left.
    card.showDeleteConfirmation();
    alertButton(card.deleteConfirmation(), "Delete")->click();
    runUntilIdle();
    EXPECT_EQ(model().workspaces().size(), 1u);
    EXPECT_EQ(sounds(), std::vector{explorerSound(11)});
}

// The delete alert's message reads as sentences, not a few words a line, and the workspace's
// name stays whole on its line.
TEST_F(WorkspaceCardTest, TheDeleteAlertIsWideEnoughToKeepTheNameWhole) {
    // The name has blanks inside, so it could break across lines. The workspace is not saved
    // anywhere, as the alert needs only the card's record.
    WorkspaceCardView card(record("temp", "Temp / Three"), {});
    card.show();
    card.showDeleteConfirmation();
    QMessageBox* alert = card.deleteConfirmation();
    ASSERT_NE(alert, nullptr);
    // Delivers the pending layout events, so that the label has its final width before it is
    // measured.
    QCoreApplication::sendPostedEvents();
    screenshot(*alert, "workspaces-delete-alert-name");
    auto* message = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(message, nullptr);
    // The message's lines at the width the alert gives it.
    const QString text = message->text();
    // The label does not tell where its lines break, so the text is laid out again with the same
    // font, the same width and wrapping at words.
    QTextLayout layout(text, message->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    std::vector<std::pair<int, int>> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line has its length only once its width is set, so this must come before the range is
        // read. Each range takes in its start and leaves out its end.
        line.setLineWidth(message->contentsRect().width());
        lines.emplace_back(line.textStart(), line.textStart() + line.textLength());
    }
    layout.endLayout();
    // Turns a position in the text into a line number, or -1 when no line holds it.
    const auto lineOf = [&lines](int position) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (position >= lines[i].first && position < lines[i].second) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    const int nameStart = static_cast<int>(text.indexOf("'Temp"));
    // "Three" has five letters, so adding 5 to where it starts gives the closing quote. The name
    // is thus checked from quote to quote.
    const int nameEnd = static_cast<int>(text.indexOf("Three'")) + 5;
    ASSERT_GE(nameStart, 0);
    EXPECT_EQ(lineOf(nameStart), lineOf(nameEnd)) << text.toStdString();
    EXPECT_LE(lines.size(), 2u) << "at " << message->contentsRect().width() << " points";
}

TEST_F(WorkspaceCardTest, DeletingTheOpenWorkspaceSaysSoFirst) {
    const std::string id = saveWorkspace("Focus One");
    // The longer message depends on the saved workspace being the current one, so that is made
    // certain first.
    ASSERT_EQ(WorkspaceManager::currentWorkspace().id, id);
    WorkspaceCardView card(record(id, "Focus One"), {});
    card.show();
    card.showDeleteConfirmation();
    QMessageBox* alert = card.deleteConfirmation();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(),
              "Are you sure you want to delete 'Focus One'? This action cannot be undone.\n\n"
              "This is the workspace that is open now. Deleting it starts a new session, with "
              "the desktop as at a first start.");
    screenshot(*alert, "workspaces-delete-open-alert");
}

TEST_F(WorkspaceCardTest, TheInfoPopoverSuspendsAutoHideUntilItGoes) {
    const std::string id = saveWorkspace("Info");
    // The presenter is shared and outlives the card, so its state can still be read after the
    // block below has destroyed the card.
    auto& presenter = ExplorerPresenter::shared();
    {
        WorkspaceCardView card(record(id, "Info"), {});
        card.show();
        card.showInfo();
        ASSERT_NE(card.infoPopover(), nullptr);
        EXPECT_TRUE(presenter.isAutoHideSuspended());
        // Closing takes effect at once: the card forgets the popover and auto-hide resumes without
        // any queued work being run.
        card.infoPopover()->close();
        EXPECT_EQ(card.infoPopover(), nullptr);
        EXPECT_FALSE(presenter.isAutoHideSuspended());

        // Opened again and left open, so that the end of the block destroys the card with its
        // popover still up. Without a release on that path auto-hide would stay suspended for
        // good.
        card.showInfo();
        EXPECT_TRUE(presenter.isAutoHideSuspended());
    }
    // The card went while its popover was open.
    EXPECT_FALSE(presenter.isAutoHideSuspended());
}

} // namespace
} // namespace quorvane::workspaces_screen
