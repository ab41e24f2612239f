#include "Windows/Notifications/MessageTextBrowser.h"

#include "Windows/Notifications/MessageContentPolicy.h"
#include "Windows/Notifications/SafeTextDocument.h"
#include "platform/URLOpener.h"

#include <QTextCursor>

MessageTextBrowser::MessageTextBrowser(const QTextDocumentFragment& text, QWidget* parent)
    : QTextBrowser(parent) {
    auto* document = new SafeTextDocument(this);
    document->setDocumentMargin(0);
    setDocument(document);
    QTextCursor(document).insertFragment(text);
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

int MessageTextBrowser::heightForWidth(int width) const {
    QTextDocument* doc = document();
    const qreal old = doc->textWidth();
    doc->setTextWidth(width);
    const int height = static_cast<int>(std::ceil(doc->size().height()));
    doc->setTextWidth(old);
    return height;
}

QSize MessageTextBrowser::sizeHint() const {
    const int width = std::max(this->width(), 200);
    return {width, heightForWidth(width)};
}

QSize MessageTextBrowser::minimumSizeHint() const {
    return {50, heightForWidth(std::max(width(), 50))};
}

void MessageTextBrowser::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    const int wanted = heightForWidth(width());
    if (wanted != height()) {
        setFixedHeight(wanted);
    }
}
