#pragma once

// A rich-text document for untrusted HTML: it loads no resource at all. Qt's documents would
// otherwise read local files and resources for images and style sheets that the HTML names, and
// where a document has no picture for an image, Qt's image handler reads the file the image
// names itself: so every picture a body asks for is an empty one.

#include <QTextDocument>

class SafeTextDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit SafeTextDocument(QObject* parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};
