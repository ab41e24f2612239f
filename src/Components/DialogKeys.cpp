#include "Components/DialogKeys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace DialogKeys {

namespace {

// Keys reach it before the focused view inside the window: a focused button would otherwise
// take Return for itself. Only a view that takes text keeps the key; once it passes it on, the
// key comes by again on its way to the window.
class KeyFilter : public QObject {
public:
    KeyFilter(QWidget& window, QAbstractButton* defaultButton, QAbstractButton* cancelButton)
        // It goes with the buttons' view, which a dialog may build anew in the same window.
        : QObject(defaultButton ? static_cast<QObject*>(defaultButton) : &window)
        , window_(&window)
        , defaultButton_(defaultButton)
        , cancelButton_(cancelButton) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !window_) {
            return false;
        }
        const auto* receiver = qobject_cast<QWidget*>(watched);
        if (receiver == nullptr || receiver->window() != window_ ||
            (receiver != window_ && receiver->testAttribute(Qt::WA_InputMethodEnabled))) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        QAbstractButton* button = nullptr;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            button = defaultButton_;
            break;
        case Qt::Key_Escape:
            button = cancelButton_;
            break;
        default:
            return false;
        }
        if (!button || !button->isVisibleTo(window_) || !button->isEnabled()) {
            return false;
        }
        if (!key->isAutoRepeat()) {
            button->click();
        }
        return true;
    }

private:
    QPointer<QWidget> window_;
    QPointer<QAbstractButton> defaultButton_;
    QPointer<QAbstractButton> cancelButton_;
};

} // namespace

void attach(QWidget& window, QAbstractButton* defaultButton, QAbstractButton* cancelButton) {
    new KeyFilter(window, defaultButton, cancelButton);
}

} // namespace DialogKeys
