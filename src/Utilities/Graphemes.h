#pragma once

// Counting text as a person reads it: one user-perceived character (grapheme cluster) is one,
// also when it takes several UTF-16 units (an emoji, a letter with a combining mark, a symbol
// with its presentation selector).

#include <QString>
#include <QStringList>

namespace Graphemes {

qsizetype count(const QString& text);
// The text cut into its user-perceived characters, in order.
QStringList split(const QString& text);
// The text's first `characters` user-perceived characters followed by "…" in place of the rest,
// or the text itself when it holds no more than that.
QString shortened(const QString& text, qsizetype characters);
// How many UTF-16 units of the text's beginning hold whole characters only and fit in `units`:
// where to cut the text so that no character is split (an emoji cut between its two units would
// be stored as "?").
qsizetype wholeCharactersWithin(const QString& text, qsizetype units);

} // namespace Graphemes
