#include "Windows/Workspaces/TextFieldSelector.h"

#include "platform/Dispatch.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

TextFieldSelector::TextFieldSelector(QWidget* host, std::function<bool()> read,
                                     std::function<void(bool)> write)
    : QObject(host)
    , host_(host)
    , read_(std::move(read))
    , write_(std::move(write)) {}

void TextFieldSelector::update() {
    if (!read_ || !read_()) {
        return;
    }
    const QPointer<TextFieldSelector> self(this);
    platform::dispatch::MainQueue::async([self] {
        if (!self) {
            return;
        }
        if (QWidget* host = self->host_) {
            // The window's focused widget, when it edits text.
            QWidget* focused = host->window()->focusWidget();
            if (auto* line = qobject_cast<QLineEdit*>(focused)) {
                line->selectAll();
            } else if (auto* text = qobject_cast<QTextEdit*>(focused)) {
                text->selectAll();
            } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focused)) {
                plain->selectAll();
            }
        }
        self->write_(false);
    });
}
