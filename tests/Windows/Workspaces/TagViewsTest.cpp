// The flow layout's arithmetic, the tag chip, the tag removal rule, the tags field, the
// name-field selector and the info popover's view.

#include "Windows/Workspaces/FlowLayout.h"
#include "Windows/Workspaces/SymbolButton.h"
#include "Windows/Workspaces/TagChip.h"
#include "Windows/Workspaces/TextFieldSelector.h"
#include "Windows/Workspaces/WorkspaceInfoView.h"
#include "Windows/Workspaces/WorkspaceTags.h"
#include "Windows/Workspaces/WorkspaceTagsField.h"
#include "Windows/Workspaces/WorkspacesScreenTest.h"
#include "support/UnusualNames.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

namespace quorvane::workspaces_screen {
namespace {

using Flow = FlowLayout::FlowResult;

// One line of the table: the sizes of the children in order, with the top-left corner expected for
// each and the total height. The same spacing applies between neighbours in a row and between
// rows. The cases are written as bare value lists, so the order of the fields must not change.
struct FlowCase {
    const char* name;
    double width;
    std::vector<QSizeF> sizes;
    double spacing;
    std::vector<QPointF> positions;
    double height;
};

TEST(FlowLayoutTest, WrapsByTheTable) {
    // A child stays in the row while its right edge is at most the width. In "third wraps" 40 + 6
    // + 40 = 86 fits, but 86 + 6 + 30 = 122 does not, so the third starts at y = 20 + 6 = 26 and
    // the height is 46. 40 + 6 + 54 = 100 still fits, 101 wraps. With mixed heights the second row
    // starts below the tallest child, at 30 + 5 = 35.
    const std::vector<FlowCase> cases = {
        {"no children", 100, {}, 6, {}, 0},
        {"third wraps", 100, {{40, 20}, {40, 20}, {30, 20}}, 6, {{0, 0}, {46, 0}, {0, 26}}, 46},
        {"exact end stays", 100, {{40, 10}, {54, 10}}, 6, {{0, 0}, {46, 0}}, 10},
        {"one past the end wraps", 100, {{40, 10}, {55, 10}}, 6, {{0, 0}, {0, 16}}, 26},
        {"too wide first stays, next wraps", 50, {{80, 10}, {10, 10}}, 4, {{0, 0}, {0, 14}}, 24},
        {"mixed heights: rows as tall as the tallest, top-aligned",
         90,
         {{30, 10}, {30, 30}, {30, 20}, {30, 5}},
         5,
         {{0, 0}, {35, 0}, {0, 35}, {35, 35}},
         55},
        {"unbounded width keeps one row",
         std::numeric_limits<double>::infinity(),
         {{300, 10}, {300, 12}, {300, 8}},
         4,
         {{0, 0}, {304, 0}, {608, 0}},
         12},
    };
    for (const auto& c : cases) {
        const Flow result = Flow::compute(c.width, c.sizes, c.spacing);
        EXPECT_EQ(result.positions, c.positions) << c.name;
        // The values are small whole numbers, which doubles hold exactly, so no tolerance is
        // needed.
        EXPECT_EQ(result.size.height(), c.height) << c.name;
        // The width reported is the width given, never the widest row.
        EXPECT_EQ(result.size.width(), c.width) << c.name;
    }
}

// A widget whose size hint is set by the test, so the positions follow from chosen numbers and not
// from fonts or the style.
class FixedWidget : public QWidget {
public:
    FixedWidget(QSize size, QWidget* parent)
        : QWidget(parent)
        , size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

TEST(FlowLayoutTest, MeasuresAndPlacesWidgets) {
    QWidget container;
    auto* flow = new FlowLayout(6, &container);
    std::vector<QWidget*> children;
    for (int w : {40, 40, 30}) {
        // The container owns the children; the vector only remembers them so that their geometry
        // can be read later.
        auto* child = new FixedWidget(QSize(w, 20), &container);
        flow->addWidget(child);
        children.push_back(child);
    }
    // Without a proposed width it measures as if 10 wide: a row per child.
    EXPECT_EQ(flow->sizeThatFits(std::nullopt), QSizeF(10, 72));
    EXPECT_EQ(flow->sizeThatFits(100.0), QSizeF(100, 46));
    // Qt's whole-number query has to agree with sizeThatFits(), or the parent would reserve a
    // height that does not match the rows placed.
    EXPECT_EQ(flow->heightForWidth(100), 46);

    // Positions count from the corner of the rectangle given, not from 0, 0: the second child
    // starts at 5 + 40 + 6 = 51, the second row at 7 + 20 + 6 = 33.
    flow->setGeometry(QRect(5, 7, 100, 46));
    EXPECT_EQ(children[0]->geometry(), QRect(5, 7, 40, 20));
    EXPECT_EQ(children[1]->geometry(), QRect(51, 7, 40, 20));
    EXPECT_EQ(children[2]->geometry(), QRect(5, 33, 30, 20));
}

// An item that may be narrower than its hint (a chip with a long tag) is offered no more than
// the row; one that may not keeps its width. The layout asks for no more than the widest minimum.
TEST(FlowLayoutTest, AnItemWiderThanTheRowIsOfferedTheRowWhenItMayShrink) {
    struct Item {
        QSize hint;
        QSize minimum;
        // Maximum lets a widget become narrower than its hint, down to its minimum; Fixed holds it
        // at the hint.
        QSizePolicy::Policy horizontal;
        // The width expected in a row of 100: a hint of 500 that may shrink is cut to 100, the
        // fixed 300 sticks out of the row, and 40 is not stretched.
        int placedWidth;
    };
    const std::vector<Item> items = {
        {{500, 20}, {30, 20}, QSizePolicy::Maximum, 100},
        {{300, 20}, {300, 20}, QSizePolicy::Fixed, 300},
        {{40, 20}, {30, 20}, QSizePolicy::Maximum, 40},
    };
    QWidget container;
    auto* flow = new FlowLayout(6, &container);
    std::vector<QWidget*> children;
    for (const Item& item : items) {
        auto* child = new FixedWidget(item.hint, &container);
        child->setMinimumSize(item.minimum);
        child->setSizePolicy(item.horizontal, QSizePolicy::Fixed);
        flow->addWidget(child);
        children.push_back(child);
    }
    // The widest minimum is the 300 of the fixed item. The hint of 500 does not count, or one long
    // tag would force the whole window wide.
    EXPECT_EQ(flow->minimumSize().width(), 300);
    // No two of the items fit side by side in 100, so there are three rows of 20 with two gaps of
    // 6: 60 + 12 = 72.
    EXPECT_EQ(flow->heightForWidth(100), 72);
    flow->setGeometry(QRect(0, 0, 100, 72));
    for (size_t i = 0; i < items.size(); ++i) {
        // Each row starts 20 + 6 = 26 below the one before.
        EXPECT_EQ(children[i]->geometry(),
                  QRect(0, 26 * static_cast<int>(i), items[i].placedWidth, 20))
            << i;
    }
}

TEST(WorkspaceTagsTest, RemovingTakesEveryEqualEntryAndKeepsOrder) {
    const QStringList tags{"work", "Work", "home", "work"};
    // Both "work" entries go, the first and the last, while "Work" stays because case counts.
    EXPECT_EQ(WorkspaceTags::removing(tags, "work"), (QStringList{"Work", "home"}));
    EXPECT_EQ(WorkspaceTags::removing(tags, "absent"), tags);
    // Blanks count; canonically equivalent spellings are one tag.
    EXPECT_EQ(WorkspaceTags::removing({" work"}, "work"), QStringList{" work"});
    EXPECT_EQ(
        WorkspaceTags::removing({QString::fromUtf8("cafe\u0301")}, QString::fromUtf8("caf\u00e9")),
        QStringList{});
    EXPECT_TRUE(WorkspaceTags::contains({"a", "b"}, "b"));
    // contains() goes by case just as removing() does, so "B" is not found among "a" and "b".
    EXPECT_FALSE(WorkspaceTags::contains({"a", "b"}, "B"));
}

class TagViewsTest : public WorkspacesScreenTest {};

TEST_F(TagViewsTest, ChipShowsItsRemoveButtonOnlyWhileHoveredAndReportsRemoval) {
    int removals = 0;
    // The chip only reports that removal was asked for; whoever made it has to change the tags.
    TagChip chip("design", [&] { ++removals; });
    screenshot(chip, "workspaces-tag-chip");
    EXPECT_EQ(chip.removeButton()->opacity(), 0.0);

    // The hover is set directly, so the test does not depend on where the real pointer is.
    chip.setHovering(true);
    // Stops partway through the fade. Any value strictly between 0 and 1 will do, so the exact
    // curve and length of the fade are left open.
    advance(0.05);
    const double midway = chip.removeButton()->opacity();
    EXPECT_GT(midway, 0.0);
    EXPECT_LT(midway, 1.0);
    advance(0.2);
    EXPECT_EQ(chip.removeButton()->opacity(), 1.0);

    QTest::mouseClick(chip.removeButton(), Qt::LeftButton);
    EXPECT_EQ(removals, 1);
    // The chip plays nothing itself.
    EXPECT_TRUE(sounds().empty());

    chip.setHovering(false);
    // The fade out is animated as well, so time has to pass before the button is fully gone.
    advance(0.2);
    EXPECT_EQ(chip.removeButton()->opacity(), 0.0);
}

// The current workspace's tags field, wired as the current-workspace panel wires it.
WorkspaceTagsField* currentWorkspaceTagsField(QWidget* parent) {
    auto& model = WorkspacesTabViewModel::shared();
    // Data runs in a circle: the field reports typing, Return and chip removal through the three
    // callbacks, the model changes, and its signals hand the new values back to the field. The
    // field therefore shows what the model accepted and not what was asked for.
    auto* field =
        new WorkspaceTagsField(model.tags(), model.tagsTextField(),
                               {[&model](const QString& text) { model.setTagsTextField(text); },
                                [&model] { model.addTag(); },
                                [&model](const QString& tag) {
                                    model.removeTag(tag);
                                }},
                               parent);
    // The field is the context of both connections, so Qt drops them when it is destroyed. The
    // model is shared and lives on, and would otherwise call into a deleted field.
    QObject::connect(&model, &WorkspacesTabViewModel::tagsChanged, field,
                     [field, &model] { field->setTags(model.tags()); });
    QObject::connect(&model, &WorkspacesTabViewModel::tagsTextFieldChanged, field,
                     [field, &model] { field->setTagText(model.tagsTextField()); });
    return field;
}

// That field alone in a shown window of 400 x 100.
WorkspaceTagsField* shownTagsField(QWidget& window) {
    // The window owns the layout and the field, so the returned pointer is good only as long as
    // the caller's window exists.
    auto* layout = new QVBoxLayout(&window);
    WorkspaceTagsField* field = currentWorkspaceTagsField(&window);
    layout->addWidget(field);
    window.resize(400, 100);
    window.show();
    return field;
}

TEST_F(TagViewsTest, TagsFieldAddsTrimmedTagsOnceAndRemovesByChip) {
    QWidget window;
    WorkspaceTagsField* field = shownTagsField(window);

    EXPECT_FALSE(field->returnButton()->isVisibleTo(field));
    QTest::keyClicks(field->entryField(), "  focus  ");
    EXPECT_TRUE(field->returnButton()->isVisibleTo(field));
    // The model gets the text with its blanks while it is being typed; only adding it trims "
    // focus  " to "focus".
    EXPECT_EQ(model().tagsTextField(), "  focus  ");
    QTest::keyClick(field->entryField(), Qt::Key_Return);
    EXPECT_EQ(model().tags(), QStringList{"focus"});
    EXPECT_EQ(field->entryField()->text(), "");
    EXPECT_FALSE(field->returnButton()->isVisibleTo(field));
    EXPECT_EQ(sounds(), std::vector{explorerSound(1)});

    // The same tag again: nothing added, no sound, the text stays.
    QTest::keyClicks(field->entryField(), "focus");
    // The return button takes the same way as the Return key, so the duplicate is refused here
    // too.
    QTest::mouseClick(field->returnButton(), Qt::LeftButton);
    EXPECT_EQ(model().tags(), QStringList{"focus"});
    EXPECT_EQ(field->entryField()->text(), "focus");
    EXPECT_EQ(sounds().size(), 1u);

    // A single blank shows the return button; Return with it adds nothing.
    field->entryField()->clear();
    QTest::keyClicks(field->entryField(), " ");
    EXPECT_TRUE(field->returnButton()->isVisibleTo(field));
    QTest::keyClick(field->entryField(), Qt::Key_Return);
    EXPECT_EQ(model().tags(), QStringList{"focus"});

    field->entryField()->clear();
    // Differs from the existing tag only in case, so it is added as a second tag.
    QTest::keyClicks(field->entryField(), "Focus");
    QTest::keyClick(field->entryField(), Qt::Key_Return);
    ASSERT_EQ(field->chips().size(), 2u);
    EXPECT_EQ(field->chips()[1]->tag(), "Focus");

    // Removing "focus" must leave "Focus" alone, which shows that the removal goes by case as
    // well.
    QTest::mouseClick(field->chips()[0]->removeButton(), Qt::LeftButton);
    EXPECT_EQ(model().tags(), QStringList{"Focus"});
    EXPECT_EQ(sounds().back(), explorerSound(41));
    // The change has to reach the current workspace in the manager too, not just the model behind
    // the field.
    EXPECT_EQ(WorkspaceManager::currentWorkspace().tags, std::vector<std::string>{"Focus"});
}

TEST_F(TagViewsTest, APasteLongerThanATagIsCutOnAWholeCharacterAndTheFieldSaysSo) {
    QWidget window;
    WorkspaceTagsField* field = shownTagsField(window);
    EXPECT_FALSE(field->shortenedNote()->isVisibleTo(field));

    // 50,000 units of "ab" and an emoji (two units each): the limit falls inside an emoji.
    const QString pasted = quorvane::testing::fiftyThousandUnitsWithEmoji();
    // Checks the input itself: the last unit within the limit is the first half of an emoji, so a
    // plain cut at the limit would split it. A change of the limit could make the test pointless,
    // and this line would then stop it.
    ASSERT_TRUE(QChar::isHighSurrogate(pasted.at(WorkspaceTagsField::kMaxTagLength - 1).unicode()));
    // insert() brings in the whole text at once, as a paste does, and not key by key.
    field->entryField()->insert(pasted);
    const QString kept = field->entryField()->text();
    // One unit fewer than the limit is kept, because the half emoji at the end is left out
    // altogether.
    EXPECT_EQ(kept, pasted.left(WorkspaceTagsField::kMaxTagLength - 1));
    EXPECT_EQ(model().tagsTextField(), kept);
    EXPECT_TRUE(field->shortenedNote()->isVisibleTo(field));
    screenshot(window, "workspaces-tags-field-shortened", QSize(400, 120));

    // What is stored reads back as it was entered, the last emoji whole.
    QTest::keyClick(field->entryField(), Qt::Key_Return);
    // The tag is stored as a std::string. Half a surrogate pair has no valid UTF-8 form and would
    // not come back the same, so reading it back equal shows that the cut was clean.
    ASSERT_EQ(WorkspaceManager::currentWorkspace().tags.size(), 1u);
    EXPECT_EQ(QString::fromStdString(WorkspaceManager::currentWorkspace().tags.front()), kept);
    // Adding the tag empties the field, and the note about shortened text goes with the text.
    EXPECT_FALSE(field->shortenedNote()->isVisibleTo(field));

    // A tag of ordinary length says nothing.
    QTest::keyClicks(field->entryField(), "short");
    EXPECT_EQ(field->entryField()->text(), "short");
    EXPECT_FALSE(field->shortenedNote()->isVisibleTo(field));
}

TEST_F(TagViewsTest, ManyTagsWrapAndTheEntryFollowsTheLastChip) {
    QStringList tags;
    for (int i = 0; i < 14; ++i) {
        tags.push_back(QString("tag-%1").arg(i));
    }
    // Set before the field exists, so the chips come from the tags given to the constructor and
    // not from a change signal.
    model().setTags(tags);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    WorkspaceTagsField* field = currentWorkspaceTagsField(&window);
    layout->addWidget(field);
    screenshot(window, "workspaces-tags-field-many", QSize(360, 200));

    const auto& chips = field->chips();
    ASSERT_EQ(chips.size(), 14u);
    EXPECT_GT(chips.back()->y(), chips.front()->y()) << "the chips wrap onto further rows";
    const QWidget* capsule = field->entryCapsule();
    const QWidget* last = chips.back();
    // QRect::right() is the last column inside the chip, x + width - 1, hence the + 1 before the
    // spacing.
    const bool besideLast =
        capsule->y() == last->y() &&
        capsule->x() == last->geometry().right() + 1 + WorkspaceTagsField::kSpacing;
    // Chip widths depend on the font, so it is not known whether the entry still fits beside the
    // last chip. If it does not, it has to start a later row at the left edge.
    const bool nextRow = capsule->x() == 0 && capsule->y() > last->y();
    EXPECT_TRUE(besideLast || nextRow);
}

TEST_F(TagViewsTest, SelectorSelectsTheFocusedFieldAndAlwaysClearsTheRequest) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* name = new QLineEdit("Deep Work", &window);
    auto* other = new QLineEdit("other", &window);
    layout->addWidget(name);
    layout->addWidget(other);
    window.show();
    bool request = false;
    // The selector keeps no request of its own: it reads and clears the caller's flag through
    // these two functions, which capture it by reference. The flag must therefore outlive the
    // selector.
    TextFieldSelector selector(
        name, [&] { return request; }, [&](bool v) { request = v; });

    // No field focused: nothing selected, the request cleared.
    window.setFocus();
    request = true;
    selector.update();
    EXPECT_TRUE(request) << "the selection waits for the next turn of the main queue";
    runUntilIdle();
    EXPECT_FALSE(request);
    EXPECT_FALSE(name->hasSelectedText());

    name->setFocus();
    // The round before has cleared the flag, so each request has to be set anew before update().
    request = true;
    selector.update();
    runUntilIdle();
    EXPECT_FALSE(request);
    EXPECT_EQ(name->selectedText(), "Deep Work");

    // Another field of the window being edited: its text is selected.
    other->setFocus();
    request = true;
    selector.update();
    runUntilIdle();
    EXPECT_EQ(other->selectedText(), "other");

    // A request that is false does nothing.
    other->deselect();
    // The flag is still false from the round before. The text was deselected first, so any
    // selection found afterwards would have been made by this call.
    selector.update();
    runUntilIdle();
    EXPECT_FALSE(other->hasSelectedText());
}

TEST(WorkspaceInfoViewTest, TruncatesTheIdentifier) {
    // The first 16 characters are kept, followed by three dots.
    EXPECT_EQ(WorkspaceInfoView::truncatedId("0123456789abcdef0123456789abcdef0123"),
              "0123456789abcdef...");
    // The dots are added even when nothing was cut off, and stand alone for an empty identifier.
    EXPECT_EQ(WorkspaceInfoView::truncatedId("0123456789"), "0123456789...");
    EXPECT_EQ(WorkspaceInfoView::truncatedId(""), "...");
}

class WorkspaceInfoTest : public WorkspacesScreenTest {};

// Collects the labels in the order of the rows, so that one comparison checks both which rows
// exist and how they are ordered.
std::vector<QString> rowLabels(const WorkspaceInfoView& view) {
    std::vector<QString> out;
    for (const InfoRow* row : view.rows()) {
        out.push_back(row->label());
    }
    return out;
}

TEST_F(WorkspaceInfoTest, ShowsOnlyThePresentRowsInTheirOrder) {
    // No tags and no dates: their rows are left out. The number of openings is shown even when it
    // is 0, because zero is a value and not a missing one.
    WorkspaceData bare("abcdefghij", "Bare", {}, 0, std::nullopt, std::nullopt, std::nullopt, {});
    WorkspaceInfoView bareView(bare);
    EXPECT_EQ(rowLabels(bareView), (std::vector<QString>{"Times Opened", "ID"}));

    // A fixed instant in UTC, so the record does not depend on the day of the run or the time zone
    // of the machine.
    const QDateTime when = QDateTime(QDate(2026, 12, 1), QTime(9, 30), QTimeZone::utc());
    WorkspaceData full("0123456789abcdef0123456789abcdef0123", "Research",
                       {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}, 7,
                       when, when, when, {});
    WorkspaceInfoView view(full);
    EXPECT_EQ(rowLabels(view), (std::vector<QString>{"Tags", "Created", "Last Saved", "Last Opened",
                                                     "Times Opened", "ID"}));
    screenshot(view, "workspaces-info-popover");

    // Puts other text on the clipboard first, so an identifier left there earlier cannot make the
    // check pass.
    QApplication::clipboard()->setText("something else");
    QTest::mouseClick(view.copyButton(), Qt::LeftButton);
    // The copy is the full identifier of 36 characters, although the view has a shortened form for
    // showing it.
    EXPECT_EQ(QApplication::clipboard()->text(), "0123456789abcdef0123456789abcdef0123");
    EXPECT_EQ(view.copyButton()->toolTip(), "Copy full ID");
    EXPECT_TRUE(sounds().empty());
}

} // namespace
} // namespace quorvane::workspaces_screen
