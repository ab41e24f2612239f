#include "Windows/Notifications/MessageContentPolicy.h"

#include <QString>

namespace MessageContentPolicy {

bool canOpenLink(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("mailto")) {
        return !url.path().isEmpty();
    }
    return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
           !url.host().isEmpty();
}

ImageSource imageSource(const QUrl& url) {
    if (!url.isValid()) {
        return ImageSource::refused;
    }
    const QString scheme = url.scheme().toLower();
    if ((scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
        !url.host().isEmpty()) {
        return ImageSource::web;
    }
    if (scheme == QStringLiteral("data") && inlineImageBytes(url)) {
        return ImageSource::inlineData;
    }
    return ImageSource::refused;
}

std::optional<QByteArray> inlineImageBytes(const QUrl& url) {
    if (url.scheme().toLower() != QStringLiteral("data")) {
        return std::nullopt;
    }
    const QByteArray text = url.toEncoded();
    if (text.size() > kMaxInlineImageUrlLength) {
        return std::nullopt;
    }
    // data:[<media type>][;base64],<data>
    const qsizetype comma = text.indexOf(',');
    if (comma < 0) {
        return std::nullopt;
    }
    const QByteArray header = text.mid(5, comma - 5).toLower();
    if (!header.startsWith("image/")) {
        return std::nullopt;
    }
    const QByteArray payload = QByteArray::fromPercentEncoding(text.mid(comma + 1));
    QByteArray bytes;
    if (header.endsWith(";base64")) {
        const auto decoded =
            QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            return std::nullopt;
        }
        bytes = *decoded;
    } else {
        bytes = payload;
    }
    if (bytes.isEmpty() || bytes.size() > kMaxImageBytes) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace MessageContentPolicy
