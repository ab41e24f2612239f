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

} // namespace Graphemes
