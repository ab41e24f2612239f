#pragma once

// A message body split for display: text blocks (rendered from the HTML, styled for the light
// or dark appearance) and images, in document order. An <img> tag with a quoted, non-empty
// src splits the HTML there; everything else stays in the text and is left to the rich-text
// reader, which loads nothing (SafeTextDocument).

#include <QString>
#include <QTextDocumentFragment>
#include <QUrl>

#include <optional>
#include <vector>

struct HTMLElement {
    enum class Kind {
        text,
        image,
    };
    Kind kind = Kind::text;
    QTextDocumentFragment text;
    QUrl image;
};

struct HTMLContent {
    std::vector<HTMLElement> elements;

    // Main thread only. Never fails: the worst is an empty list.
    static HTMLContent parse(const QString& html);

    // The page a fragment is rendered in, with the colours of the application's appearance now.
    static QString wrapWithStyles(const QString& fragment);
    static std::optional<QTextDocumentFragment> renderHTMLToAttributedString(const QString& html);
};
