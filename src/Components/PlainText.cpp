#include "Components/PlainText.h"

#include "Utilities/Graphemes.h"

#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace PlainText {

namespace {

constexpr QChar kZeroWidthSpace(0x200B);
constexpr QChar kEllipsis(0x2026);

// Where a line ends (CR LF counts once, at its LF).
bool isLineBreakAt(const QString& text, qsizetype i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r')) {
        return i + 1 == text.size() || text.at(i + 1) != QLatin1Char('\n');
    }
    return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

void appendWord(QString& out, const QString& word) {
    const QStringList characters = Graphemes::split(word);
    if (characters.size() <= kLongestWord) {
        out += word;
        return;
    }
    for (qsizetype i = 0; i < characters.size(); ++i) {
        out += characters[i];
        const bool beforeAnother = i + 1 < characters.size() && !characters[i + 1].at(0).isSpace();
        if (beforeAnother && !characters[i].at(0).isSpace()) {
            out += kZeroWidthSpace;
        }
    }
}

} // namespace

QString wrappable(const QString& text) {
    QString out;
    out.reserve(text.size());
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    while (lines.toNextBoundary() != -1) {
        const qsizetype end = lines.position();
        if (end > start) {
            appendWord(out, text.mid(start, end - start));
        }
        start = end;
    }
    return out;
}

QString excerpt(const QString& text) {
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreakAt(text, i) || ++breaks < kExcerptLines) {
            continue;
        }
        // Cut before the break, which is a character of its own: nothing is split.
        const QString head = text.left(i > 0 && text.at(i - 1) == QLatin1Char('\r') ? i - 1 : i);
        const QString kept = Graphemes::shortened(head, kExcerptCharacters);
        return kept == head ? head + kEllipsis : kept;
    }
    return Graphemes::shortened(text, kExcerptCharacters);
}

QString forAutoText(const QString& text) {
    const QString shown = wrappable(text);
    if (!Qt::mightBeRichText(text)) {
        return shown;
    }
    // pre-wrap keeps runs of blanks and line breaks as plain text shows them, and still wraps.
    return QStringLiteral("<html><span style=\"white-space:pre-wrap\">") + shown.toHtmlEscaped() +
           QStringLiteral("</span></html>");
}

} // namespace PlainText
