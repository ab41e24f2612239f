/*
 * Pins down how messages are turned into display text: strict date parsing, relative and full
 * dates, the label, icon and colour of a type, and previews made from HTML bodies. Most tests walk
 * a table of inputs with the expected result beside each. Previews are cached by message id, so
 * tests that compare several bodies give each message an id of its own. Relative and full dates
 * are built from the test clock, not from fixed calendar days.
 */
#include "support/QuorvaneTest.h"

#include "ViewModels/MessageDates.h"
#include "ViewModels/MessageDisplay.h"
#include "platform/Dispatch.h"
#include "platform/ManualClock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>

namespace quorvane::testing {
namespace {

using MessageDates::parseInternetDateTime;

class MessageDisplayTest : public QuorvaneTest {};

// Takes the type as a plain int so that tests can also build values outside the table, such as -1.
qvncore::Message messageWith(std::string id, std::string body, int type = 1) {
    qvncore::Message message;
    message.id = std::move(id);
    message.body = std::move(body);
    message.type = static_cast<qvncore::MessageType>(type);
    return message;
}

TEST_F(MessageDisplayTest, OnlyTheStrictInternetDateTimeParses) {
    const QDateTime utc(QDate(2026, 12, 14), QTime(9, 30, 0), Qt::UTC);
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    };
    // The offset rows name the same instant as utc: 10:30 at +01:00 and 04:00 at -05:30 are both
    // 09:30 UTC. The rejected rows each break one rule: a fraction, a blank for the T, no zone,
    // lower case, no seconds, an offset without its colon, or a value out of range. 29 February
    // passes for 2024, a leap year, and fails for 2025.
    const Case cases[] = {
        {"2026-12-14T09:30:00Z", utc},
        {"2026-12-14T10:30:00+01:00", utc},
        {"2026-12-14T04:00:00-05:30", utc},
        {"2024-02-29T00:00:00Z", QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC)},
        {"2026-12-14T09:30:00.123Z", std::nullopt},
        {"2026-12-14 09:30:00Z", std::nullopt},
        {"2026-12-14T09:30:00", std::nullopt},
        {"2026-12-14t09:30:00z", std::nullopt},
        {"2026-12-14T09:30Z", std::nullopt},
        {"2026-12-14T09:30:00+0100", std::nullopt},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-12-14T24:00:00Z", std::nullopt},
        {"2026-12-14T09:30:00+24:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseInternetDateTime(QString::fromLatin1(c.text)), c.expected) << c.text;
    }
}

TEST_F(MessageDisplayTest, RelativeTimesFollowTheClock) {
    // The clock's fraction of a second is dropped here, so the ages below are counted from a whole
    // second.
    const QDateTime now =
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(platform::dispatch::now()), Qt::UTC);
    struct Case {
        qint64 secondsAgo;
        const char* text;
    };
    // A negative age lies in the future and reads as "Just now". Units are cut down, not rounded
    // up: 59 s is still "Just now", 3599 s is 59 minutes, and 400 days is one year.
    const Case cases[] = {
        {-3600, "Just now"},       {0, "Just now"},           {59, "Just now"},
        {60, "1 min. ago"},        {3599, "59 min. ago"},     {7200, "2 hr. ago"},
        {86400, "1 day ago"},      {3 * 86400, "3 days ago"}, {14 * 86400, "2 wk. ago"},
        {65 * 86400, "2 mo. ago"}, {400 * 86400, "1 yr. ago"}};
    for (const auto& c : cases) {
        EXPECT_EQ(MessageDates::formattedRelativeTime(now.addSecs(-c.secondsAgo)),
                  QString::fromLatin1(c.text))
            << c.secondsAgo;
    }
}

TEST_F(MessageDisplayTest, FullDatesNameTodayAndYesterday) {
    const QDateTime now =
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(platform::dispatch::now()), Qt::UTC);
    EXPECT_TRUE(MessageDates::formattedFullDate(now).startsWith("Today at "));
    EXPECT_TRUE(MessageDates::formattedFullDate(now.addDays(-1)).startsWith("Yesterday at "));
    // Forty days back is clear of both named days, whatever the hour or time zone. Only the shape
    // of the text is checked, not the exact date.
    const QString older = MessageDates::formattedFullDate(now.addDays(-40));
    EXPECT_FALSE(older.startsWith("Today") || older.startsWith("Yesterday"));
    EXPECT_TRUE(older.contains(" at ")) << older.toStdString();
}

TEST_F(MessageDisplayTest, TheTypeTableNamesEveryTypeAndFallsBackForOthers) {
    struct Case {
        int type;
        const char* label;
        const char* icon;
        SystemColor::Role color;
    };
    // Types 3 and -1 expect the same label, icon and colour, the ones used when a type has no
    // entry of its own.
    const Case cases[] = {
        {0, "Version Update Available", "arrow.down.circle.fill", SystemColor::Role::systemBlue},
        {1, "System Announcement", "megaphone.fill", SystemColor::Role::systemOrange},
        {2, "Unread Count Update", "number.circle.fill", SystemColor::Role::systemGray},
        {3, "Notification", "bell.fill", SystemColor::Role::systemGray},
        {-1, "Notification", "bell.fill", SystemColor::Role::systemGray},
    };
    for (const auto& c : cases) {
        const auto message = messageWith("m", "", c.type);
        EXPECT_EQ(MessageDisplay::typeLabel(message), QString::fromLatin1(c.label));
        EXPECT_EQ(MessageDisplay::icon(message), QString::fromLatin1(c.icon));
        EXPECT_EQ(MessageDisplay::iconColor(message).role(), c.color) << c.type;
    }
}

TEST_F(MessageDisplayTest, PreviewsKeepShortPlainBodiesAndStripTheRest) {
    // "e" with a combining accent: two code units, one user-perceived character.
    const QString accented = QStringLiteral("e\u0301");
    // 6 + 192 + 1 = 199 characters, entity and trailing blank kept as they are.
    const QString graphemes199 =
        QStringLiteral("&amp; ") + accented.repeated(192) + QStringLiteral(" ");
    // 6 + 194 = 200 characters.
    const QString graphemes200 = QStringLiteral(" &amp;") + accented.repeated(194);
    struct Case {
        QString body;
        QString preview;
        const char* why;
    };
    // Tags go first, then entities are decoded, then the outer blanks are trimmed. In the doubly
    // escaped row the tag pair leaves "&amp;lt;b&amp;gt;", decoding &amp; gives "&lt;b&gt;", and
    // the later entities give "<b>", which survives because tags are no longer looked for. Removed
    // tags leave no blank behind, hence "&copy;e" in the last row. A body without both brackets
    // skips all of this and keeps its entities and blanks.
    const Case cases[] = {
        {graphemes199, graphemes199, "199 characters, no '<': as it stands"},
        {graphemes200, graphemes200, "200 characters, no '<': the stripper's first test keeps it"},
        {QStringLiteral("  a < b  "), QStringLiteral("  a < b  "), "'<' without '>': unchanged"},
        {QStringLiteral("<p> Tom &amp; Jerry </p>"), QStringLiteral("Tom & Jerry"), "one tag"},
        {QStringLiteral("<P>&amp;lt;b&amp;gt;</P>"), QStringLiteral("<b>"),
         "&amp; first, so a doubly escaped sign ends as the sign"},
        {QStringLiteral("<div> </div>\n<br/>"), QString(), "only tags and blanks"},
        {QStringLiteral("<p>a&nbsp;b &quot;c&quot; &#39;d&#39; &copy;</p><p>e</p>"),
         QStringLiteral("a b \"c\" 'd' &copy;e"), "the six entities, nothing else"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh id for each case: with a shared one, the cache would answer every case with the
        // first preview.
        const auto message = messageWith("m" + std::to_string(n++), c.body.toStdString());
        EXPECT_EQ(MessageDisplay::plainTextPreview(message), c.preview) << c.why;
    }
}

TEST_F(MessageDisplayTest, ShortPreviewsCutLongBodiesBetweenCharacters) {
    constexpr int length = MessageDisplay::kShortPreviewLength;
    const QString accented = QStringLiteral("e\u0301");
    const QString ellipsis = QStringLiteral("\u2026");
    struct Case {
        QString body;
        QString preview;
        const char* why;
    };
    // The cut counts user-perceived characters, so an accented "e" of two code units counts once.
    // The ellipsis comes on top of the kept length and appears only if something was cut. The last
    // row expects length / 5 whole words of five characters, which holds only while
    // kShortPreviewLength is a multiple of 5; the blank before the ellipsis stays.
    const Case cases[] = {
        {QStringLiteral("<p>Short</p>"), QStringLiteral("Short"), "short: the whole preview"},
        {QString(length, u'a'), QString(length, u'a'), "exactly as long as the cut: whole"},
        {QString(length + 1, u'a'), QString(length, u'a') + ellipsis, "one more: cut"},
        {accented.repeated(length), accented.repeated(length),
         "as many characters as the cut, twice as many code units: whole"},
        {"<p>" + accented.repeated(length + 5) + "</p>", accented.repeated(length) + ellipsis,
         "cut between characters, never inside one"},
        {"<p>" + QStringLiteral("word ").repeated(200000) + "</p>",
         QStringLiteral("word ").repeated(length / 5) + ellipsis, "a megabyte of text"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto message = messageWith("m" + std::to_string(n++), c.body.toStdString());
        EXPECT_EQ(MessageDisplay::shortPreview(message).toStdString(), c.preview.toStdString())
            << c.why;
    }
}

TEST_F(MessageDisplayTest, ThePreviewIsCachedByIdUntilTheCacheIsEmptied) {
    auto message = messageWith("m", "first");
    EXPECT_EQ(MessageDisplay::plainTextPreview(message), "first");
    // The id is unchanged, so the next call still gives the old text. Code that changes a body
    // under the same id has to empty the cache to see it.
    message.body = "second";
    EXPECT_EQ(MessageDisplay::plainTextPreview(message), "first");
    MessageDisplay::clearPlainTextCache();
    EXPECT_EQ(MessageDisplay::plainTextCacheSize(), 0);
    EXPECT_EQ(MessageDisplay::plainTextPreview(message), "second");
}

TEST_F(MessageDisplayTest, IdsWithBrokenUtf8AreRepaired) {
    // The literal is split because "\xffb" would be read as one long hex escape. The byte 0xff
    // cannot occur in UTF-8 and comes back as U+FFFD, with the letters around it kept.
    const auto message = messageWith(std::string("a\xff"
                                                 "b"),
                                     "");
    EXPECT_EQ(MessageDisplay::idText(message), QStringLiteral("a\uFFFDb"));
}

TEST_F(MessageDisplayTest, TheStripperLeavesTextWithoutBothBracketsAlone) {
    // There is a '>' but no '<', so even the entity and the outer blanks stay. With tags present,
    // as in the next check, the line break and blanks between them are kept.
    EXPECT_EQ(MessageDisplay::fastStripHTML(" a > b &amp; "), QStringLiteral(" a > b &amp; "));
    EXPECT_EQ(MessageDisplay::fastStripHTML("<b>bold</b>\n  <i>x</i>"),
              QStringLiteral("bold\n  x"));
}

} // namespace
} // namespace quorvane::testing
