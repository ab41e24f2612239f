#include "Utilities/Graphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>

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

QString shortened(const QString& text, qsizetype characters) {
    // Each character is at least one code unit.
    if (text.size() <= characters) {
        return text;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype count = 0; count < characters; ++count) {
        end = finder.toNextBoundary();
        if (end == -1) {
            return text;
        }
    }
    if (end >= text.size()) {
        return text;
    }
    return text.left(end) + QChar(0x2026);
}

qsizetype wholeCharactersWithin(const QString& text, qsizetype units) {
    if (text.size() <= units) {
        return text.size();
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(units);
    if (finder.isAtBoundary()) {
        return units;
    }
    return std::max<qsizetype>(finder.toPreviousBoundary(), 0);
}

} // namespace Graphemes
