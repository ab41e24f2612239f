#include "Windows/Notifications/MessageTextBrowser.h"

#include "Windows/Notifications/MessageContentPolicy.h"
#include "Windows/Notifications/SafeTextDocument.h"
#include "platform/URLOpener.h"

#include <QEvent>
#include <QTextCursor>

#include <cmath>

namespace {
// Widths whose heights are kept; a window being resized asks for a new one each step.
constexpr size_t kKeptHeights = 8;
} // namespace

MessageTextBrowser::MessageTextBrowser(const QTextDocumentFragment& text, QWidget* parent)
    : QTextBrowser(parent) {
    auto* document = new SafeTextDocument(this);
    document->setDocumentMargin(0);
    setDocument(document);
    // The text is laid out at the width this browser decides on, not at every resize of its
    // own; it starts at the width it will most likely get, its parent's.
    setLineWrapColumnOrWidth(parent != nullptr && parent->width() > 0 ? parent->width() : 200);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    QTextCursor(document).insertFragment(text);
    connect(document, &QTextDocument::contentsChanged, this, [this] { heights_.clear(); });
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Activation counts as handled whatever came of it.
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { activateLink(url); });
}

bool MessageTextBrowser::activateLink(const QUrl& url) {
    if (!MessageContentPolicy::canOpenLink(url)) {
        return false;
    }
    return platform::URLOpener::open(url);
}

QVariant MessageTextBrowser::loadResource(int /*type*/, const QUrl& /*name*/) {
    // QTextBrowser would read files next to its source; a message has none.
    return {};
}

void MessageTextBrowser::layOutAt(int width) const {
    if (lineWrapColumnOrWidth() != width) {
        const_cast<MessageTextBrowser*>(this)->setLineWrapColumnOrWidth(width);
    }
}

int MessageTextBrowser::heightForWidth(int width) const {
    if (const auto kept = heights_.find(width); kept != heights_.end()) {
        return kept->second;
    }
    layOutAt(width);
    const int height = static_cast<int>(std::ceil(document()->size().height()));
    if (heights_.size() >= kKeptHeights) {
        heights_.clear();
    }
    heights_.emplace(width, height);
    return height;
}

int MessageTextBrowser::hintWidth(int least) const {
    // Until a layout has given this browser a width of its own, the width its text is laid out
    // at stands for it: the default width of a new widget would lay the whole text out at a
    // width it never shows.
    const int width = testAttribute(Qt::WA_Resized) ? this->width() : lineWrapColumnOrWidth();
    return std::max(width, least);
}

QSize MessageTextBrowser::sizeHint() const {
    const int width = hintWidth(200);
    return {width, heightForWidth(width)};
}

QSize MessageTextBrowser::minimumSizeHint() const {
    return {50, heightForWidth(hintWidth(50))};
}

void MessageTextBrowser::resizeEvent(QResizeEvent* event) {
    layOutAt(width());
    QTextBrowser::resizeEvent(event);
    const int wanted = heightForWidth(width());
    if (wanted != height()) {
        setFixedHeight(wanted);
    }
}

void MessageTextBrowser::paintEvent(QPaintEvent* event) {
    // A height asked for another width left the text laid out there.
    layOutAt(viewport()->width());
    QTextBrowser::paintEvent(event);
}

void MessageTextBrowser::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        heights_.clear();
    }
}
