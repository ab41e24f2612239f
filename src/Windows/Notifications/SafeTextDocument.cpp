#include "Windows/Notifications/SafeTextDocument.h"

#include <QImage>

SafeTextDocument::SafeTextDocument(QObject* parent)
    : QTextDocument(parent) {
    // Consulted when loadResource finds nothing; without one of our own a provider installed for
    // the whole program would answer instead.
    setResourceProvider([](const QUrl&) { return QVariant(); });
}

QVariant SafeTextDocument::loadResource(int type, const QUrl& /*name*/) {
    if (type == QTextDocument::ImageResource) {
        // Not nothing: given no picture, Qt's image handler loads the named file on its own.
        static const QImage empty = [] {
            QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            return image;
        }();
        return empty;
    }
    return {};
}
