#pragma once

// One text block of a message body: selectable rich text as tall as its content, whose
// resources are never loaded and whose links open only for http, https and mailto.

#include <QTextBrowser>
#include <QTextDocumentFragment>

class MessageTextBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit MessageTextBrowser(const QTextDocumentFragment& text, QWidget* parent = nullptr);

    // What a click on a link does; answers whether the link was opened.
    static bool activateLink(const QUrl& url);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
