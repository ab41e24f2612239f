#pragma once

// A rich-text document for untrusted HTML: it loads no resource at all. Qt's documents would
// otherwise read local files and resources for images and style sheets that the HTML names.

#include <QTextDocument>

class SafeTextDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit SafeTextDocument(QObject* parent = nullptr);

    // How many resources the HTML asked for (and did not get).
    int refusedResourceCount() const { return refused_; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    int refused_ = 0;
};
