/*
 * Checks how the workspace tab model filters, scores and orders workspaces, and how it delays
 * typed queries. Most tests load records into model(), set a query through search(), which skips
 * the typing delay, and compare the names that come back. Scoring and fuzzy matching are instead
 * called directly as static functions, with tables of cases and no loaded workspaces. Query, tags,
 * sort option and direction stay in the model between the calls of a test, so the order of steps
 * matters.
 */
#include "ExplorerTabs/WorkspaceListTest.h"

#include <QSignalSpy>

namespace quorvane::workspaces {
namespace {

using MatchType = WorkspacesTabViewModel::MatchType;

class WorkspaceSearchTest : public WorkspaceListTest {
protected:
    // The id is the name, so records need different names to have different ids. All three dates
    // come from one fixed UTC moment instead of the current time: equal openedDaysAgo values give
    // exact ties, and a larger value gives an earlier date (9 is 22 January, 1 is 30 January).
    // Without a value the dates stay as WorkspaceData sets them, which the ordering test treats as
    // missing.
    static WorkspaceData record(const QString& name, QStringList tags = {},
                                std::optional<int> openedDaysAgo = std::nullopt,
                                int64_t timesOpened = 0) {
        WorkspaceData w;
        w.id = name.toStdString();
        w.name = name;
        w.tags = std::move(tags);
        w.numTimesOpened = timesOpened;
        if (openedDaysAgo) {
            w.lastOpened = QDateTime(QDate(2024, 1, 31), QTime(12, 0), QTimeZone::utc())
                               .addDays(-*openedDaysAgo);
            w.lastSaved = w.lastOpened;
            w.dateCreated = w.lastOpened;
        }
        return w;
    }

    // Searches at once (no debounce) and answers the names in the order shown.
    static std::vector<QString> search(const QString& query) {
        model().setDebouncedSearchQuery(query);
        return names(model().filteredWorkspaces());
    }
};

TEST_F(WorkspaceSearchTest, TermsScoreByTheFirstRuleThatHolds) {
    struct Case {
        QString name;
        QStringList tags;
        QString query;
        // Empty when some term matches nothing; otherwise the sum over all terms.
        std::optional<int> score;
        std::set<MatchType> kinds;
    };
    // The first rule that holds decides, even where a later one would give more: "pro" inside
    // "project alpha" gives 20 although an equal tag is worth 70. For names the order is whole
    // name 100, prefix 80, whole word 60, contained 20. The prefix rule needs four characters,
    // hence 80 for "work" but 20 for "wor". Tags give 70, 50 or 30 when equal, prefixed or
    // containing, and letters merely found in order give 10. Term scores add up, so "notes back"
    // is 100 + 50, while "dev zzz" fails as a whole.
    const Case cases[] = {
        {"dev tools", {}, "dev", 60, {MatchType::name}},
        {"dev tools", {}, "de", 20, {MatchType::fuzzy}},
        {"dev tools", {}, "devt", 10, {MatchType::fuzzy}},
        {"dev tools", {}, "dev tools", 120, {MatchType::name}},
        {"workspace", {}, "work", 80, {MatchType::name}},
        {"workspace", {}, "wor", 20, {MatchType::fuzzy}},
        {"workspace", {}, "wsp", 10, {MatchType::fuzzy}},
        {"workspace", {}, "ws", std::nullopt, {}},
        {"workspace", {}, "workspace", 100, {MatchType::name}},
        {"Workspace", {}, "WORKSPACE", 100, {MatchType::name}},
        {"project alpha", {"pro"}, "pro", 20, {MatchType::fuzzy}},
        {"dev", {}, "dev dev", 200, {MatchType::name}},
        {"notes", {"client"}, "client", 70, {MatchType::tag}},
        {"notes", {"clientele"}, "client", 50, {MatchType::fuzzy}},
        {"notes", {"myclient"}, "client", 30, {MatchType::tag}},
        {"notes", {"backend"}, "bkd", 10, {MatchType::fuzzy}},
        {"notes", {"backend"}, "notes back", 150, {MatchType::name, MatchType::fuzzy}},
        {"dev", {}, "dev zzz", std::nullopt, {}},
        {"a.b c", {}, "a.b", 60, {MatchType::name}},
        {"axb c", {}, "a.b", std::nullopt, {}}, // the dot is literal
        // Word edges: the underscore is a word character; a term that begins or ends with a
        // non-word character is whole only beside a word character there; every occurrence
        // counts.
        {"devtools", {}, "dev", 20, {MatchType::fuzzy}},
        {"dev_tools", {}, "dev", 20, {MatchType::fuzzy}},
        {"x (dev) y", {}, "(dev)", 20, {MatchType::fuzzy}},
        {"x(dev)y", {}, "(dev)", 60, {MatchType::name}},
        {"devtools dev", {}, "dev", 60, {MatchType::name}},
        {QString::fromUtf8("\xF0\x9D\x90\x80"
                           "dev"),
         {},
         "dev",
         20,
         {MatchType::fuzzy}},
        // Canonically equivalent spellings match; non-Latin letters are word characters.
        {QString::fromUtf8("caf\xC3\xA9 plans"),
         {},
         QString::fromUtf8("cafe\xCC\x81"),
         80,
         {MatchType::name}},
        {QString::fromUtf8("my caf\xC3\xA9"),
         {},
         QString::fromUtf8("cafe\xCC\x81"),
         60,
         {MatchType::name}},
        {QString::fromUtf8("Ärger im büro"), {}, QString::fromUtf8("ärger"), 80, {MatchType::name}},
        {QString::fromUtf8("日本 notes"), {}, QString::fromUtf8("日本"), 60, {MatchType::name}},
        // Two emoji are two characters (four UTF-16 units): too short for the prefix rule, and
        // not word characters, so only the plain containment rule holds.
        {QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x9A\x80 desk"),
         {},
         QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x9A\x80"),
         20,
         {MatchType::fuzzy}},
    };
    for (const auto& c : cases) {
        // score() is handed terms already lowercased and split, so "WORKSPACE" arrives as
        // "workspace". Skipping empty parts keeps doubled spaces from producing empty terms.
        const QStringList terms = c.query.toLower().split(' ', Qt::SkipEmptyParts);
        const auto scored = WorkspacesTabViewModel::score(record(c.name, c.tags), terms);
        // A mismatch ends the test here, so a scored case below also has an expected score to
        // dereference.
        ASSERT_EQ(scored.has_value(), c.score.has_value())
            << c.name.toStdString() << " / " << c.query.toStdString();
        if (scored) {
            EXPECT_EQ(scored->first, *c.score)
                << c.name.toStdString() << " / " << c.query.toStdString();
            EXPECT_EQ(scored->second, c.kinds)
                << c.name.toStdString() << " / " << c.query.toStdString();
        }
    }
}

TEST_F(WorkspaceSearchTest, FuzzyMatchWantsThreeLettersInOrder) {
    struct Case {
        const char* text;
        const char* pattern;
        bool expected;
    };
    // Gaps are allowed and case is ignored: "wsp" is found at positions 0, 4 and 5 of "workspace",
    // while "psw" fails because no s follows the p. The literal is split after the first emoji
    // because the hex escape would otherwise take the following b as another digit.
    const Case cases[] = {
        {"workspace", "wsp", true},
        {"workspace", "ws", false},
        {"workspace", "psw", false},
        {"", "abc", false},
        {"ABC", "abc", true},
        {"a-b-c", "abc", true},
        // Characters as a person counts them: two emoji are two, three are enough.
        {"a\xF0\x9F\x98\x80"
         "b\xF0\x9F\x9A\x80",
         "\xF0\x9F\x98\x80\xF0\x9F\x9A\x80", false},
        {"x\xF0\x9F\x98\x80y\xF0\x9F\x9A\x80z\xF0\x9F\x98\x80",
         "\xF0\x9F\x98\x80\xF0\x9F\x9A\x80\xF0\x9F\x98\x80", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkspacesTabViewModel::fuzzyMatch(c.text, c.pattern), c.expected)
            << c.text << " / " << c.pattern;
    }
}

TEST_F(WorkspaceSearchTest, HitsComeBestFirstThenInTheSelectedOrder) {
    // For "dev" these score 20, 100, 60 and 50: "deviation" only contains the term, which is too
    // short for the prefix rule on names, while "devops" begins with it as a tag. Load order
    // differs from score order, so the expected list cannot come from loading alone.
    model().setWorkspaces({record("deviation", {}, 1), record("dev", {}, 1),
                           record("my dev box", {}, 1), record("other", {"devops"}, 1)});
    model().setSortAscending(true);
    // All opened at the same time: the sort keeps the score order (100, 60, 50, 20).
    EXPECT_EQ(search("  dev \t"),
              (std::vector<QString>{"dev", "my dev box", "other", "deviation"}));
    ASSERT_EQ(model().searchResults().size(), 4u);
    // Index 2 is "other", found through its tag prefix, which is reported as fuzzy and not as tag.
    EXPECT_EQ(model().searchResults()[2].matchTypes, (std::set<MatchType>{MatchType::fuzzy}));

    // White space only is no query.
    EXPECT_EQ(search(" \n "), (std::vector<QString>{"deviation", "dev", "my dev box", "other"}));
    EXPECT_TRUE(model().searchResults().empty());
    // A line break does not split terms.
    EXPECT_TRUE(search("dev\nbox").empty());
}

TEST_F(WorkspaceSearchTest, SelectedTagsKeepWorkspacesWithAnyOfThemIgnoringCase) {
    model().setWorkspaces({record("a", {"work"}), record("b", {}), record("c", {"Home", "x"}),
                           record("d", {"other"})});
    // Selected tags are alternatives: "Work" admits a, then "HOME" admits c as well, while b has
    // no tag and d has another. The query "c" then narrows that set, so a workspace must pass both
    // filters.
    model().toggleTag("Work");
    EXPECT_EQ(search(""), (std::vector<QString>{"a"}));
    model().toggleTag("HOME");
    EXPECT_EQ(search(""), (std::vector<QString>{"a", "c"}));
    EXPECT_EQ(search("c"), (std::vector<QString>{"c"}));
}

TEST_F(WorkspaceSearchTest, OrderingIsStableWithMissingDatesLastBothWays) {
    // tieA and tieB share date and count and must stay in load order in both directions, so
    // descending cannot simply be ascending reversed.
    model().setWorkspaces({record("none1"), record("old", {}, 9, 5), record("tieA", {}, 3, 2),
                           record("none2"), record("tieB", {}, 3, 2), record("new", {}, 1, 9)});
    struct Case {
        SortOption sort;
        bool ascending;
        std::vector<QString> expected;
    };
    // A count is never missing: none1 and none2 have 0 and so come first when ascending, unlike
    // with dates.
    const Case cases[] = {
        {SortOption::lastOpened, false, {"new", "tieA", "tieB", "old", "none1", "none2"}},
        {SortOption::lastOpened, true, {"old", "tieA", "tieB", "new", "none1", "none2"}},
        {SortOption::lastSaved, true, {"old", "tieA", "tieB", "new", "none1", "none2"}},
        {SortOption::dateCreated, false, {"new", "tieA", "tieB", "old", "none1", "none2"}},
        {SortOption::numTimesOpened, false, {"new", "old", "tieA", "tieB", "none1", "none2"}},
        {SortOption::numTimesOpened, true, {"none1", "none2", "tieA", "tieB", "old", "new"}},
    };
    for (const auto& c : cases) {
        model().setSelectedSort(c.sort);
        model().setSortAscending(c.ascending);
        EXPECT_EQ(search(""), c.expected) << rawValue(c.sort).toStdString() << c.ascending;
    }
}

TEST_F(WorkspaceSearchTest, SortOptionsByRawValue) {
    // The trip to text and back also proves that no two listed options share a raw value.
    for (SortOption option : kAllSortOptions) {
        EXPECT_EQ(sortOptionFromRawValue(rawValue(option)), option);
    }
    EXPECT_EQ(rawValue(SortOption::numTimesOpened), "Times opened");
    // Text that names no option gives an empty result instead of a default.
    EXPECT_FALSE(sortOptionFromRawValue("last opened"));
    EXPECT_FALSE(sortOptionFromRawValue(""));
}

TEST_F(WorkspaceSearchTest, TypingIsSearchedOnce0_3SecondsAfterTheLastKey) {
    QSignalSpy query(&model(), &WorkspacesTabViewModel::debouncedSearchQueryChanged);
    model().setSearchText("a");
    advance(0.1);
    model().setSearchText("ab");
    advance(0.1);
    model().setSearchText("abc");
    // Now 0.49 s after "a" but only 0.29 s after "abc": a wait counted from the first key would
    // already have ended. The next 0.02 s crosses the 0.3 s mark.
    advance(0.29);
    EXPECT_EQ(query.count(), 0);
    EXPECT_EQ(model().debouncedSearchQuery(), "");
    advance(0.02);
    EXPECT_EQ(query.count(), 1);
    EXPECT_EQ(model().debouncedSearchQuery(), "abc");
    // The same text again restarts the wait but changes nothing.
    model().setSearchText("abc");
    advance(0.5);
    EXPECT_EQ(query.count(), 1);
}

TEST_F(WorkspaceSearchTest, ToggleSortDirectionFlipsAndSoundsTheNewDirection) {
    // The model starts descending. The sounds are compared as a whole list, so each toggle must
    // request exactly one: 53 on turning ascending, then 52 on turning descending.
    model().toggleSortDirection();
    EXPECT_TRUE(model().sortAscending());
    model().toggleSortDirection();
    EXPECT_FALSE(model().sortAscending());
    EXPECT_EQ(sounds(), (std::vector<AudioPlayer::Request>{explorerSound(53), explorerSound(52)}));
}

} // namespace
} // namespace quorvane::workspaces
