#pragma once

// What a label or a tooltip shows, read as a person reads it: Qt shows a text as plain text or,
// when the label's format says so or (at Qt::AutoText) the text looks like HTML, as the rich
// document it makes of it. A text is shown literally when a person reads exactly its characters
// and no link or picture came of it.

#include <QLabel>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>

namespace quorvane::testing {

struct ShownText {
    QString text;
    // A link, a picture or a change of font that the text's own markup made.
    bool markup = false;
};

// A zero-width space, which a long word gets so that it can wrap, is not read.
inline QString read(QString text) {
    return text.remove(QChar(0x200B));
}

inline ShownText shownText(const QString& text, Qt::TextFormat format) {
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) {
        return {read(text), false};
    }
    QTextDocument document;
    document.setHtml(text);
    ShownText shown{read(document.toPlainText()), false};
    const QFont plain = document.defaultFont();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            shown.markup = shown.markup || format.isAnchor() || format.isImageFormat() ||
                           format.font().bold() != plain.bold() ||
                           format.font().italic() != plain.italic() ||
                           format.font().underline() != plain.underline();
        }
    }
    return shown;
}

inline ShownText shownText(const QLabel& label) {
    return shownText(label.text(), label.textFormat());
}

// Texts that look like HTML, or nearly, as a workspace name, a tag or a file name may be.
inline const QStringList& textsThatLookLikeHTML() {
    static const QStringList texts{
        QStringLiteral("<b>Old</b>"),
        QStringLiteral("<a href=\"https://x\">Work</a>"),
        QStringLiteral("<img src=\"file:///etc/hostname\">"),
        QStringLiteral("&lt;i&gt; is written &amp;lt;i&amp;gt;"),
        QStringLiteral("  <i>lead</i>  two  blanks\nand a second line"),
        QStringLiteral("Tom &amp; Jerry <3"),
        QStringLiteral("Plain name"),
    };
    return texts;
}

} // namespace quorvane::testing
