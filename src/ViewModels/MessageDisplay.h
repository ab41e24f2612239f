#pragma once

// What the message centre derives from a core message record: its identity as text, its date,
// the label, symbol and colour of its type, and a plain-text preview of its HTML body (cached
// per id until the cache is emptied). Main thread only.

#include "Components/DesignSystem/SystemColor.h"
#include "qvncore/Message.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace MessageDisplay {

// The id decoded as UTF-8; bad sequences become U+FFFD.
QString idText(const qvncore::Message& message);
// The identity of a message in lists; equal to idText.
inline QString id(const qvncore::Message& message) {
    return idText(message);
}
// createdAt() as a strict internet date-time; none when it is not one.
std::optional<QDateTime> date(const qvncore::Message& message);

QString typeLabel(const qvncore::Message& message);
// The symbol name (see SymbolImage).
QString icon(const qvncore::Message& message);
SystemColor iconColor(const qvncore::Message& message);

// The body as plain text: a short body without "<" as it stands, anything else through
// fastStripHTML. Computed once per id until clearPlainTextCache().
QString plainTextPreview(const qvncore::Message& message);
void clearPlainTextCache();
int plainTextCacheSize();

// Where only the start of the preview shows (the list's two lines, a desktop notification), at
// most this many user-perceived characters of it are handed on: a body may be long.
inline constexpr int kShortPreviewLength = 300;
// plainTextPreview cut after kShortPreviewLength user-perceived characters, never inside one,
// with "…" in place of the rest.
QString shortPreview(const qvncore::Message& message);

// Tags removed, then &nbsp; &amp; &lt; &gt; &quot; &#39; decoded in that order, then trimmed;
// a text without both "<" and ">" comes back unchanged. Always a value.
std::optional<QString> fastStripHTML(const QString& text);

} // namespace MessageDisplay
