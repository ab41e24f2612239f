#include "Components/PlainText.h"

#include "Utilities/Graphemes.h"

#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace PlainText {

namespace {

constexpr QChar kZeroWidthSpace(0x200B);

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
