#pragma once

// The rule by which a tag list holds each tag once and loses a tag. Tags are compared as the
// workspace list model and the core compare them: canonically equivalent spellings ("café"
// typed composed or decomposed) are one tag; case and blanks count.

#include <QString>
#include <QStringList>

namespace WorkspaceTags {

bool contains(const QStringList& tags, const QString& tag);
// Every entry equal to `tag` removed, the others in their order; unchanged when none is equal.
QStringList removing(const QStringList& tags, const QString& tag);

} // namespace WorkspaceTags
