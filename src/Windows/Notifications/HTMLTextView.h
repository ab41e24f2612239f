#pragma once

// Shows a message body: first its plain text (in the secondary colour), then, once the parse
// has run on the main queue, its text blocks and images in document order. Text is selectable;
// a link opens only when it goes to the web or to mail; images load on their own
// (MessageImageLoader) and take no space when they fail.

#include "Windows/Notifications/HTMLContent.h"

#include <QWidget>

#include <memory>
#include <optional>

class LongPlainTextView;
class QVBoxLayout;

class HTMLTextView : public QWidget {
    Q_OBJECT
public:
    explicit HTMLTextView(QString htmlString, QWidget* parent = nullptr);
    ~HTMLTextView() override;

    const QString& htmlString() const { return htmlString_; }
    // A new text is parsed again; the old content stays until that has run.
    void setHtmlString(QString htmlString);
    const std::optional<HTMLContent>& content() const { return content_; }

    // The widgets of the elements, in order (tests look at them).
    QList<QWidget*> elementViews() const;

signals:
    void contentChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleParse();
    void applyContent(HTMLContent content);

    QString htmlString_;
    std::optional<HTMLContent> content_;
    LongPlainTextView* placeholder_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QList<QWidget*> views_;
    // Which text the scheduled parse is for; a newer one wins.
    quint64 parseGeneration_ = 0;
    bool parseScheduled_ = false;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
