#pragma once

// Texts that come from the user or from a file (workspace names, tags, paths, error messages)
// shown by a widget that guesses between plain and rich text: tooltips and the informative text
// of message boxes. Qt takes a text whose first line holds an HTML tag for rich text, so a
// workspace named "<b>Old</b>" would show a bold "Old" and a name holding a link would show a
// live one. Labels that can be told their format get Qt::PlainText instead; a label that mixes
// rich text of its own with such a value escapes the value with QString::toHtmlEscaped().

#include <QString>

namespace PlainText {

// What to hand such a widget so that it shows exactly the characters of `text`, blanks and line
// breaks included: `text` itself when Qt takes it for plain text anyway, else rich text that
// reads the same and holds no markup of the text's own. A word too long for a line may wrap
// inside it (see wrappable), so a long name in an alert or a tooltip wraps instead of being cut.
QString forAutoText(const QString& text);

// `text` with a place to wrap between the characters of each word longer than kLongestWord
// characters (an invisible zero-width space, which leaves Arabic letters joined). Qt wraps a
// label only between words, and cuts at the label's edge a word wider than the label, such as a
// name of 300 digits and dashes.
QString wrappable(const QString& text);
constexpr qsizetype kLongestWord = 30;

// What an alert or a tooltip shows of a name that may be any length: such a widget grows with
// its text, and a name of thousands of characters (or lines) made it taller than the screen,
// with its buttons out of reach. At most kExcerptCharacters user-perceived characters and
// kExcerptLines lines of `text`, never cut inside a character, with "…" in place of the rest;
// a shorter text whole.
QString excerpt(const QString& text);
constexpr qsizetype kExcerptCharacters = 300;
constexpr qsizetype kExcerptLines = 4;

} // namespace PlainText
