#include "ViewModels/MessageDisplay.h"

#include "Utilities/Graphemes.h"
#include "ViewModels/MessageDates.h"
#include "platform/SharedInstances.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace MessageDisplay {

namespace {

QHash<QString, QString>& plainTextCache() {
    static QHash<QString, QString> cache;
    static const bool hooked = [] {
        // Each test starts with an empty cache, like each run of the program.
        platform::SharedInstances::addResetHook([] { plainTextCache().clear(); });
        return true;
    }();
    (void)hooked;
    return cache;
}

struct TypeInfo {
    const char* label;
    const char* icon;
    SystemColor::Role color;
};

TypeInfo typeInfo(qvncore::MessageType type) {
    switch (type) {
    case qvncore::MessageType::versionUpdate:
        return {"Version Update Available", "arrow.down.circle.fill",
                SystemColor::Role::systemBlue};
    case qvncore::MessageType::systemAnnouncement:
        return {"System Announcement", "megaphone.fill", SystemColor::Role::systemOrange};
    case qvncore::MessageType::unreadCountUpdate:
        return {"Unread Count Update", "number.circle.fill", SystemColor::Role::systemGray};
    }
    return {"Notification", "bell.fill", SystemColor::Role::systemGray};
}

// User-perceived characters, counted only up to `limit`.
int graphemesUpTo(const QString& text, int limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (count < limit && finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

QString computePlainTextPreview(const QString& text) {
    if (!text.contains(u'<') && graphemesUpTo(text, 200) < 200) {
        return text;
    }
    return *fastStripHTML(text);
}

} // namespace

QString idText(const qvncore::Message& message) {
    return QString::fromUtf8(message.id.data(), static_cast<qsizetype>(message.id.size()));
}

std::optional<QDateTime> date(const qvncore::Message& message) {
    const std::string text = message.createdAt();
    return MessageDates::parseInternetDateTime(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

QString typeLabel(const qvncore::Message& message) {
    return QString::fromLatin1(typeInfo(message.type).label);
}

QString icon(const qvncore::Message& message) {
    return QString::fromLatin1(typeInfo(message.type).icon);
}

SystemColor iconColor(const qvncore::Message& message) {
    return SystemColor(typeInfo(message.type).color);
}

QString plainTextPreview(const qvncore::Message& message) {
    const QString key = idText(message);
    auto& cache = plainTextCache();
    if (const auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }
    const QString preview = computePlainTextPreview(
        QString::fromUtf8(message.body.data(), static_cast<qsizetype>(message.body.size())));
    cache.insert(key, preview);
    return preview;
}

QString shortPreview(const qvncore::Message& message) {
    return Graphemes::shortened(plainTextPreview(message), kShortPreviewLength);
}

void clearPlainTextCache() {
    plainTextCache() = QHash<QString, QString>();
}

int plainTextCacheSize() {
    return static_cast<int>(plainTextCache().size());
}

std::optional<QString> fastStripHTML(const QString& text) {
    if (!text.contains(u'<') || !text.contains(u'>')) {
        return text;
    }
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!tags.isValid()) {
        return text;
    }
    QString out = text;
    out.remove(tags);
    out.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    out.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    out.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    return out.trimmed();
}

} // namespace MessageDisplay
