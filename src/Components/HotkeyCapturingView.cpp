#include "Components/HotkeyCapturingView.h"

#include "Components/KeyEventTranslation.h"
#include "platform/Dispatch.h"

#include <QKeyEvent>
#include <QPointer>

namespace {
constexpr uint32_t kEscapeKeyCode = 53;
}

HotkeyCapturingView::HotkeyCapturingView(QWidget* parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

const std::set<uint32_t>& HotkeyCapturingView::functionKeyCodes() {
    static const std::set<uint32_t> codes = {122, 120, 99,  118, 96,  97,
                                             98,  100, 101, 109, 103, 111};
    return codes;
}

void HotkeyCapturingView::setActive(bool active) {
    isActive_ = active;
    if (active) {
        setFocusPolicy(Qt::StrongFocus);
        requestFocus();
    } else {
        setFocusPolicy(Qt::NoFocus);
        if (hasFocus()) {
            clearFocus();
        }
    }
}

void HotkeyCapturingView::requestFocus() {
    platform::dispatch::MainQueue::async([view = QPointer<HotkeyCapturingView>(this)] {
        if (view && view->isActive_ && view->window() != nullptr) {
            view->setFocus(Qt::OtherFocusReason);
        }
    });
}

void HotkeyCapturingView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Refuses to give the focus up while recording: it comes back in the next turn.
    if (isActive_ && event->reason() != Qt::ActiveWindowFocusReason) {
        requestFocus();
    }
}

bool HotkeyCapturingView::focusNextPrevChild(bool next) {
    // Tab is a key to record, not a way out.
    return isActive_ ? false : QWidget::focusNextPrevChild(next);
}

void HotkeyCapturingView::keyPressEvent(QKeyEvent* event) {
    if (!isActive_) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Holding a modifier down is no key press of its own: it only changes the flags of the next.
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
        return;
    default:
        break;
    }
    const platform::KeyEvent key = keyEventFrom(*event);
    if (key.keyCode == kEscapeKeyCode) {
        if (onCancel) {
            onCancel();
        }
        return;
    }
    const bool hasModifier =
        (key.modifierFlags & platform::hotkeyModifierMask) != platform::ModifierFlags::none;
    if (!hasModifier && !functionKeyCodes().contains(key.keyCode)) {
        return;
    }
    if (onKeyCapture) {
        onKeyCapture(key);
    }
}
