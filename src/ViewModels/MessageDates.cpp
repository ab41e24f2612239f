#include "ViewModels/MessageDates.h"

#include "platform/Dispatch.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <QTimeZone>

#include <cmath>

namespace MessageDates {

namespace {

bool digits(const QString& text, qsizetype from, qsizetype count, int& value) {
    value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9') {
            return false;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return true;
}

QDateTime nowDate() {
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround(platform::dispatch::now() * 1000.0)), Qt::UTC);
}

} // namespace

std::optional<QDateTime> parseInternetDateTime(const QString& text) {
    // yyyy-MM-ddTHH:mm:ss then Z (20 characters) or ±HH:MM (25 characters).
    if (text.size() != 20 && text.size() != 25) {
        return std::nullopt;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!digits(text, 0, 4, year) || text.at(4) != u'-' || !digits(text, 5, 2, month) ||
        text.at(7) != u'-' || !digits(text, 8, 2, day) || text.at(10) != u'T' ||
        !digits(text, 11, 2, hour) || text.at(13) != u':' || !digits(text, 14, 2, minute) ||
        text.at(16) != u':' || !digits(text, 17, 2, second)) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (text.at(19) != u'Z') {
            return std::nullopt;
        }
    } else {
        const QChar sign = text.at(19);
        int offsetHours = 0;
        int offsetMinutes = 0;
        if ((sign != u'+' && sign != u'-') || !digits(text, 20, 2, offsetHours) ||
            text.at(22) != u':' || !digits(text, 23, 2, offsetMinutes) || offsetHours > 23 ||
            offsetMinutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (sign == u'-' ? -1 : 1);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

QString formattedRelativeTime(const QDateTime& date) {
    const qint64 seconds = date.secsTo(nowDate());
    if (seconds < 60) {
        return QStringLiteral("Just now");
    }
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (minutes < 60) {
        return QStringLiteral("%1 min. ago").arg(minutes);
    }
    if (hours < 24) {
        return QStringLiteral("%1 hr. ago").arg(hours);
    }
    if (days < 7) {
        return days == 1 ? QStringLiteral("1 day ago") : QStringLiteral("%1 days ago").arg(days);
    }
    if (days < 30) {
        return QStringLiteral("%1 wk. ago").arg(days / 7);
    }
    if (days < 365) {
        return QStringLiteral("%1 mo. ago").arg(days / 30);
    }
    return QStringLiteral("%1 yr. ago").arg(days / 365);
}

QString formattedFullDate(const QDateTime& date) {
    const QDateTime local = date.toLocalTime();
    const QDate today = nowDate().toLocalTime().date();
    const QLocale locale;
    QString day;
    if (local.date() == today) {
        day = QStringLiteral("Today");
    } else if (local.date() == today.addDays(-1)) {
        day = QStringLiteral("Yesterday");
    } else {
        day = locale.toString(local.date(), QStringLiteral("MMM d, yyyy"));
    }
    return day + QStringLiteral(" at ") + locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace MessageDates
