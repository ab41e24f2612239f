#include "Utilities/Graphemes.h"

#include <QTextBoundaryFinder>

namespace Graphemes {

QStringList split(const QString& text) {
    QStringList pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) {
            pieces.push_back(text.mid(start, end - start));
        }
        start = end;
    }
    return pieces;
}

qsizetype count(const QString& text) {
    return split(text).size();
}

} // namespace Graphemes
