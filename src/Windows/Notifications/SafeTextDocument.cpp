#include "Windows/Notifications/SafeTextDocument.h"

SafeTextDocument::SafeTextDocument(QObject* parent)
    : QTextDocument(parent) {
    // Consulted when loadResource finds nothing; without one of our own a provider installed for
    // the whole program would answer instead.
    setResourceProvider([this](const QUrl&) {
        ++refused_;
        return QVariant();
    });
}

QVariant SafeTextDocument::loadResource(int /*type*/, const QUrl& /*name*/) {
    return {};
}
