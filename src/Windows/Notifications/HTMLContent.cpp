/*
 * Turns an HTML string into an ordered list of text and image elements. parse() walks the image
 * tags with a regular expression; each stretch of HTML between them is wrapped in a styled page,
 * read by a text document of its own and kept only if it yields characters. As the stretches are
 * read separately, formatting opened before an image doesn't carry over to the text after it.
 * Image addresses are only recorded here.
 */
#include "Windows/Notifications/HTMLContent.h"

#include "Components/DesignSystem/Appearance.h"
#include "Windows/Notifications/MessageContentPolicy.h"
#include "Windows/Notifications/SafeTextDocument.h"

#include <QRegularExpression>
#include <QRegularExpressionMatchIterator>

// The colours are written into the page at the time of the call, so text rendered earlier keeps
// its old ones until it is rendered again.
QString HTMLContent::wrapWithStyles(const QString& fragment) {
    const bool dark = effectiveAppearance() == Appearance::darkAqua;
    const QString textColor = dark ? QStringLiteral("#e5e5e5") : QStringLiteral("#1a1a1a");
    const QString linkColor = dark ? QStringLiteral("#4da3ff") : QStringLiteral("#0066cc");
    const QStringList lines{
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"UTF-8\">"),
        QStringLiteral("<style>"),
        QStringLiteral("body { font-family: -apple-system; font-size: 13px; line-height: 1.5; "
                       "color: ") +
            textColor + QStringLiteral("; }"),
        QStringLiteral("a { color: ") + linkColor + QStringLiteral("; }"),
        QStringLiteral("p { margin: 0 0 10px 0; }"),
        QStringLiteral("h1,h2,h3 { margin: 12px 0 6px 0; }"),
        QStringLiteral("ul,ol { margin: 6px 0; padding-left: 20px; }"),
        QStringLiteral("</style>"),
        QStringLiteral("</head><body>") + fragment + QStringLiteral("</body></html>"),
    };
    return lines.join(u'\n');
}

// Gives nothing for input that is empty or all white space. The fragment holds its own copy of the
// content, so it outlives the local document.
std::optional<QTextDocumentFragment>
HTMLContent::renderHTMLToAttributedString(const QString& html) {
    const QString trimmed = html.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    SafeTextDocument document;
    document.setHtml(wrapWithStyles(trimmed));
    return QTextDocumentFragment(&document);
}

namespace {

// Judged by the plain text, because markup alone, such as an empty paragraph between two images,
// is not worth a block.
bool hasCharacters(const QTextDocumentFragment& fragment) {
    return !fragment.toPlainText().isEmpty();
}

void appendText(HTMLContent& content, const QString& html) {
    if (const auto text = HTMLContent::renderHTMLToAttributedString(html);
        text && hasCharacters(*text)) {
        content.elements.push_back({HTMLElement::Kind::text, *text, {}});
    }
}

} // namespace

HTMLContent HTMLContent::parse(const QString& html) {
    static const QRegularExpression imageTag(
        QStringLiteral("<img[^>]+src=[\"']([^\"']+)[\"'][^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    HTMLContent content;
    // The text before each image tag is read from where the last tag ended, so a body with many
    // images is read once, not copied again after each.
    qsizetype position = 0;
    int splits = 0;
    bool capped = false;
    if (imageTag.isValid()) {
        QRegularExpressionMatchIterator matches = imageTag.globalMatch(html);
        while (matches.hasNext()) {
            // Every split counts, shown or not: each makes a text block of its own.
            if (splits == MessageContentPolicy::kMaxImagesPerMessage) {
                // Checked before the next match is taken, so `position` still marks the end of the
                // last tag used. With a cap of 2 and four images, everything after the second tag
                // becomes the remainder.
                capped = true;
                break;
            }
            ++splits;
            const QRegularExpressionMatch match = matches.next();
            appendText(content, html.mid(position, match.capturedStart() - position));
            const QUrl url(match.captured(1), QUrl::StrictMode);
            // An address that fails strict parsing adds no image, yet `position` still moves past
            // its tag: the tag is dropped and the text stays split there.
            if (url.isValid()) {
                content.elements.push_back({HTMLElement::Kind::image, {}, url});
            }
            position = match.capturedEnd();
        }
    }
    QString remainder = html.mid(position);
    if (capped) {
        // The images past the cap are left out; the text between them stays one block.
        remainder.remove(imageTag);
    }
    appendText(content, remainder);
    // Reached when there is neither an image nor a block with characters. HTML that isn't blank
    // then still gives one text element; blank HTML leaves the list empty.
    if (content.elements.empty()) {
        if (const auto text = renderHTMLToAttributedString(html)) {
            content.elements.push_back({HTMLElement::Kind::text, *text, {}});
        }
    }
    return content;
}
