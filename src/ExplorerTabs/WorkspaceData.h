#pragma once

// The records of the workspace list: one saved workspace as the screens see it, and one row of
// the tag leaderboard.

#include "qvncore/Screenshot.h"
#include "qvncore/Workspace.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>

class WorkspaceData {
public:
    WorkspaceData() = default;
    explicit WorkspaceData(const qvncore::Workspace& workspace);
    WorkspaceData(std::string id, QString name, QStringList tags, int64_t numTimesOpened,
                  std::optional<QDateTime> lastOpened, std::optional<QDateTime> lastSaved,
                  std::optional<QDateTime> dateCreated, qvncore::Screenshot screenshot);

    // Compared byte for byte.
    std::string id;
    QString name;
    QStringList tags;
    int64_t numTimesOpened = 0;
    std::optional<QDateTime> lastOpened;
    std::optional<QDateTime> lastSaved;
    std::optional<QDateTime> dateCreated;
    qvncore::Screenshot screenshot;

    bool operator==(const WorkspaceData&) const = default;

    // "just now", "5m ago", "3h ago", "2d ago": whole minutes, hours or days before now (the
    // dispatch clock); a date in the future is "just now".
    static QString relativeString(const QDateTime& date);
    // The date of a core time text ("2024-05-01T10:20:30.123+0000"); none for any other text.
    static std::optional<QDateTime> parseDate(const std::string& text);
};

struct TagLeaderboardData {
    QString tag;
    int64_t count = 0;
    bool operator==(const TagLeaderboardData&) const = default;
};

// Text from the core, its invalid UTF-8 shown as replacement characters.
QString fromCoreText(const std::string& text);
// Text for the core: its UTF-8 bytes.
std::string toCoreText(const QString& text);
