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
// reads the same and holds no markup of the text's own.
QString forAutoText(const QString& text);

} // namespace PlainText
