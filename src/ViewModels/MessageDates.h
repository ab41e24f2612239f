#pragma once

// The dates of the message centre: the strict internet date-time form the core writes, and the
// two texts the screens show. "Now" is the dispatch clock's, so tests move it.

#include <QDateTime>
#include <QString>

#include <optional>

namespace MessageDates {

// "2026-12-14T09:30:00Z" or with a numeric offset ("+01:00"): full date with dashes, "T", time
// with colons and whole seconds, and a zone. Anything else (fractional seconds, a blank for
// "T", no zone, an impossible date) is none.
std::optional<QDateTime> parseInternetDateTime(const QString& text);

// "Just now" under a minute (also for dates ahead of now), then "5 min. ago", "2 hr. ago",
// "3 days ago", "2 wk. ago", "4 mo. ago", "1 yr. ago".
QString formattedRelativeTime(const QDateTime& date);

// A medium date with a short time, today's and yesterday's as "Today" and "Yesterday"
// ("Dec 14, 2026 at 9:30 AM", "Today at 9:30 AM"), in local time.
QString formattedFullDate(const QDateTime& date);

} // namespace MessageDates
