#include "ExplorerTabs/WorkspaceData.h"

#include "platform/Dispatch.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {

QStringList fromCoreTexts(const std::vector<std::string>& texts) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(texts.size()));
    for (const auto& text : texts) {
        list.push_back(fromCoreText(text));
    }
    return list;
}

} // namespace

QString fromCoreText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toCoreText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

WorkspaceData::WorkspaceData(const qvncore::Workspace& workspace)
    : id(workspace.id)
    , name(fromCoreText(workspace.name))
    , tags(fromCoreTexts(workspace.tags))
    , numTimesOpened(workspace.numTimesOpened)
    , lastOpened(parseDate(qvncore::Workspace::timePointToString(workspace.lastOpened)))
    , lastSaved(parseDate(qvncore::Workspace::timePointToString(workspace.lastSaved)))
    , dateCreated(parseDate(qvncore::Workspace::timePointToString(workspace.dateCreated)))
    , screenshot(workspace.getScreenshot().value_or(qvncore::Screenshot())) {}

WorkspaceData::WorkspaceData(std::string id, QString name, QStringList tags, int64_t numTimesOpened,
                             std::optional<QDateTime> lastOpened,
                             std::optional<QDateTime> lastSaved,
                             std::optional<QDateTime> dateCreated, qvncore::Screenshot screenshot)
    : id(std::move(id))
    , name(std::move(name))
    , tags(std::move(tags))
    , numTimesOpened(numTimesOpened)
    , lastOpened(std::move(lastOpened))
    , lastSaved(std::move(lastSaved))
    , dateCreated(std::move(dateCreated))
    , screenshot(std::move(screenshot)) {}

std::optional<QDateTime> WorkspaceData::parseDate(const std::string& text) {
    // yyyy-MM-dd'T'HH:mm:ss.SSSZ, the zone as +hhmm or -hhmm.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{3})"
                       "([+-])(\\d{2})(\\d{2})$"));
    const auto match = pattern.match(QString::fromStdString(text));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    auto number = [&](int group) {
        return match.captured(group).toInt();
    };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6), number(7));
    if (!date.isValid() || !time.isValid() || number(9) > 23 || number(10) > 59) {
        return std::nullopt;
    }
    const int offset = (number(9) * 3600 + number(10) * 60) * (match.captured(8) == "-" ? -1 : 1);
    return QDateTime(date, time, QTimeZone::utc()).addSecs(-offset);
}

QString WorkspaceData::relativeString(const QDateTime& date) {
    const double seconds = platform::dispatch::now() - date.toMSecsSinceEpoch() / 1000.0;
    const auto minutes = static_cast<int64_t>(std::trunc(seconds / 60.0));
    if (minutes < 1) {
        return QStringLiteral("just now");
    }
    if (minutes < 60) {
        return QString::number(minutes) + QStringLiteral("m ago");
    }
    if (minutes < 1440) {
        return QString::number(minutes / 60) + QStringLiteral("h ago");
    }
    return QString::number(minutes / 1440) + QStringLiteral("d ago");
}
