#include "Windows/Workspaces/WorkspaceTags.h"

#include <algorithm>

namespace WorkspaceTags {

namespace {
QString canonical(const QString& tag) {
    return tag.normalized(QString::NormalizationForm_C);
}
} // namespace

bool contains(const QStringList& tags, const QString& tag) {
    const QString key = canonical(tag);
    return std::any_of(tags.begin(), tags.end(),
                       [&](const QString& t) { return canonical(t) == key; });
}

QStringList removing(const QStringList& tags, const QString& tag) {
    const QString key = canonical(tag);
    QStringList out;
    for (const QString& t : tags) {
        if (canonical(t) != key) {
            out.push_back(t);
        }
    }
    return out;
}

} // namespace WorkspaceTags
