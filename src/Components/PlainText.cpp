#include "Components/PlainText.h"

#include <QTextDocument>

namespace PlainText {

QString forAutoText(const QString& text) {
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    // pre-wrap keeps runs of blanks and line breaks as plain text shows them, and still wraps.
    return QStringLiteral("<html><span style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</span></html>");
}

} // namespace PlainText
