#pragma once

// One text block of a message body: selectable rich text as tall as its content, whose
// resources are never loaded and whose links open only for http, https and mailto.
//
// A body may be long, and a layout pass asks its height several times: the text is laid out
// once per width (at the width asked for, where it stays), and the height of each width is kept
// until the text or its font changes.

#include <QTextBrowser>
#include <QTextDocumentFragment>

#include <map>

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
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The text's lines are a cache of its geometry, so laying it out counts as reading it.
    void layOutAt(int width) const;
    int hintWidth(int least) const;

    mutable std::map<int, int> heights_;
};
